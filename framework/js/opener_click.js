// Ctrl- and Shift-clicks on links, and links that get "_blank" from the document's base target,
// open in the system's handler through the opener facility. Plain clicks on target="_blank" links
// are taken first by the shell facility's script, which cancels them.
;(function () {
  var protocols = ['http:', 'https:', 'mailto:', 'tel:']
  window.addEventListener('click', function (event) {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return
    var link = event.target instanceof Element ? event.target.closest('a') : null
    if (!link || !link.href) return
    var base = document.querySelector('base[target]')
    var blank = link.target === '_blank' || (!link.target && base !== null && base.target === '_blank')
    if (!blank && !event.ctrlKey && !event.shiftKey) return
    var url
    try {
      url = new URL(link.href)
    } catch (e) {
      return
    }
    if (protocols.indexOf(url.protocol) < 0) return
    event.preventDefault()
    window.__WEBFRAME_INTERNALS__.invoke('plugin:opener|open_url', { url: url.href }).catch(function (e) {
      console.warn('[opener] open refused', e)
    })
  })
})()
