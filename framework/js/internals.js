// The page's internal bridge object. Commands travel as one JSON text through postMessage; the
// native side answers by calling runCallback with the id of the promise's resolve or reject.
;(function () {
  if (window.__WEBFRAME_INTERNALS__) return
  var callbacks = new Map()
  var nextId = 1

  function transformCallback(fn, once) {
    var id = nextId++
    callbacks.set(id, { fn: fn, once: !!once })
    return id
  }

  function unregisterCallback(id) {
    callbacks.delete(id)
  }

  function runCallback(id, value) {
    var entry = callbacks.get(id)
    if (!entry) return
    if (entry.once) callbacks.delete(id)
    if (typeof entry.fn === 'function') entry.fn(value)
  }

  var internals = {
    transformCallback: transformCallback,
    unregisterCallback: unregisterCallback,
    runCallback: runCallback,
    // The backend's relay listens for this event in the top-level page and forwards the text.
    postMessage: function (text) {
      document.dispatchEvent(new CustomEvent('webframe:ipc', { detail: text }))
    },
    invoke: function (cmd, args) {
      return new Promise(function (resolve, reject) {
        if (window !== window.top) {
          reject(new Error(cmd + ' refused: only the top-level page may call the bridge'))
          return
        }
        var ok, fail
        ok = transformCallback(function (value) {
          unregisterCallback(fail)
          resolve(value)
        }, true)
        fail = transformCallback(function (error) {
          unregisterCallback(ok)
          reject(error)
        }, true)
        internals.postMessage(
          JSON.stringify({ cmd: cmd, callback: ok, error: fail, payload: args == null ? {} : args }),
        )
      })
    },
  }

  Object.defineProperty(window, '__WEBFRAME_INTERNALS__', {
    value: internals,
    writable: false,
    configurable: false,
  })
})()
