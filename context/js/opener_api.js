// The opener namespace: open URLs and paths with the system's handler, show items in the file manager.
;(function () {
  var api = window.__WEBFRAME__
  if (!api) return
  var invoke = window.__WEBFRAME_INTERNALS__.invoke
  Object.defineProperty(api, 'opener', {
    value: Object.freeze({
      openPath: function (path, withApp) {
        return invoke('plugin:opener|open_path', { path: path, with: withApp })
      },
      openUrl: function (url, withApp) {
        return invoke('plugin:opener|open_url', { url: url, with: withApp })
      },
      revealItemInDir: function (paths) {
        return invoke('plugin:opener|reveal_item_in_dir', {
          paths: typeof paths === 'string' ? [paths] : paths,
        })
      },
    }),
    writable: false,
    enumerable: true,
  })
})()
