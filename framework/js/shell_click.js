// Links that ask for a new window (target="_blank") with a web or mail/phone address open in the
// system's handler through the shell facility instead of the web view.
;(function () {
  function onClick(event) {
    var link = event.target instanceof Element ? event.target.closest('a') : null
    if (!link) return
    var href = link.href
    if (!href || link.target !== '_blank') return
    if (!/^(https?:\/\/|mailto:|tel:)/.test(href)) return
    event.preventDefault()
    window.__WEBFRAME_INTERNALS__.invoke('plugin:shell|open', { path: href }).catch(function (e) {
      console.warn('[shell] open refused', e)
    })
  }
  function attach() {
    document.body.addEventListener('click', onClick)
  }
  if (document.body) attach()
  else document.addEventListener('DOMContentLoaded', attach)
})()
