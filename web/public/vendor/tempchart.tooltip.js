/*
 * Hover tips for the temperature sheet: one tip box that shows the title of whatever titled element
 * is under the mouse (an element's title attribute, or an SVG shape's <title>). Loaded after the
 * kit; adds temperatureChart.tooltip with enable and disable.
 */
(function () {
  'use strict'
  var tip = null
  var shownFor = null
  var lastX = -1000
  var lastY = -1000

  function box() {
    if (tip) return tip
    tip = document.createElement('div')
    tip.id = 'MinimalTip'
    // The style object, not a style attribute: the page's policy refuses inline style markup.
    var s = tip.style
    s.position = 'fixed'
    s.zIndex = '2147483647'
    s.padding = '6px 10px'
    s.background = 'rgba(0, 0, 0, 0.78)'
    s.color = '#fff'
    s.fontSize = '12px'
    s.borderRadius = '4px'
    s.pointerEvents = 'none'
    s.whiteSpace = 'nowrap'
    s.maxWidth = '320px'
    s.overflow = 'hidden'
    s.textOverflow = 'ellipsis'
    s.display = 'none'
    s.left = '0px'
    s.top = '0px'
    document.body.appendChild(tip)
    return tip
  }

  /** The nearest element from `node` up that has a title, with its text. */
  function titledFrom(node) {
    for (var e = node; e && e.nodeType === 1; e = e.parentNode) {
      var attr = e.getAttribute('title')
      if (attr) return { element: e, text: attr }
      for (var c = e.firstChild; c; c = c.nextSibling) {
        if (c.nodeType === 1 && c.localName === 'title' && c.namespaceURI === 'http://www.w3.org/2000/svg' && c.textContent) {
          return { element: e, text: c.textContent }
        }
      }
    }
    return null
  }

  function place(x, y) {
    var t = box()
    var w = t.offsetWidth
    var h = t.offsetHeight
    var left = x + 14
    var top = y + 16
    if (left + w > window.innerWidth) left = x - 10 - w
    if (top + h > window.innerHeight) top = y - 10 - h
    t.style.left = Math.max(0, left) + 'px'
    t.style.top = Math.max(0, top) + 'px'
    lastX = x
    lastY = y
  }

  function hide() {
    shownFor = null
    if (tip) tip.style.display = 'none'
  }

  function show(found, x, y) {
    var t = box()
    shownFor = found.element
    t.textContent = found.text
    t.style.display = 'block'
    place(x, y)
  }

  document.addEventListener(
    'mouseover',
    function (ev) {
      var found = titledFrom(ev.target)
      if (!found) return hide()
      if (found.element !== shownFor) show(found, ev.clientX, ev.clientY)
    },
    true,
  )
  document.addEventListener(
    'mousemove',
    function (ev) {
      if (!shownFor) return
      if (Math.abs(ev.clientX - lastX) >= 4 || Math.abs(ev.clientY - lastY) >= 4) place(ev.clientX, ev.clientY)
    },
    true,
  )
  document.addEventListener(
    'mouseout',
    function (ev) {
      if (!shownFor) return
      var next = ev.relatedTarget ? titledFrom(ev.relatedTarget) : null
      if (!next) hide()
    },
    true,
  )

  var kit = window.temperatureChart
  if (kit && typeof kit === 'object') {
    kit.tooltip = {
      enable: function () {},
      disable: hide,
    }
  }
})()
