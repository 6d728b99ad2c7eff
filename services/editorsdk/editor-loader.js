// The document editor, as the page loads it from the editor host: the global HMEditorLoader
// creates editor instances in a container, each with a toolbar (bold, italic, undo, redo, save;
// every button carries data-command) over one contenteditable body per document code.
//
// The page's content-security policy admits no style sheet from this host, no style element and
// no style attribute in markup, so every look is set through element style objects. Document HTML
// enters inert (scripts, event-handler attributes, javascript: and other script-carrying addresses
// are dropped before it joins the page, which holds the desktop bridge). Fields are the elements
// marked data-key: data [{keyCode, keyValue}] fills them and is read back from them. Nothing here
// calls the network; saving is reported through onToolbarCommandComplete("save").
//
// No operation throws into the page: a missing container rejects createEditorAsync, a missing
// instance or document answers null, [] or nothing.
;(function () {
  'use strict'
  if (window.HMEditorLoader) return

  var COMMANDS = [
    { command: 'bold', label: 'B', title: '加粗', editing: true },
    { command: 'italic', label: 'I', title: '倾斜', editing: true },
    { command: 'undo', label: '撤销', title: '撤销', editing: true },
    { command: 'redo', label: '重做', title: '重做', editing: true },
    { command: 'save', label: '保存', title: '保存', editing: false },
  ]
  var DROPPED = 'script,style,link,meta,base,iframe,frame,frameset,object,embed,applet,template,noscript'
  var URL_ATTRIBUTES = [
    'href',
    'src',
    'action',
    'formaction',
    'xlink:href',
    'poster',
    'background',
    'srcset',
    'data',
  ]
  var instances = Object.create(null)

  function setStyle(el, styles) {
    for (var k in styles) el.style[k] = styles[k]
    return el
  }

  // Whether an address would run script or carry a document when followed.
  function unsafeAddress(value, name, tag) {
    var v = String(value)
      .replace(/[\u0000-\u0020\u007f-\u009f]/g, '')
      .toLowerCase()
    if (/^(javascript|vbscript|livescript):/.test(v)) return true
    if (/^data:/.test(v))
      return !(name === 'src' && tag === 'img' && /^data:image\/(png|gif|jpe?g|webp);/.test(v))
    return false
  }

  // The document HTML as inert nodes of this page: parsed apart (nothing runs or loads there; the
  // page's policy still reports the handlers and styles it meets while parsing), then stripped of
  // every element and attribute that could run script, then adopted.
  function inertFragment(html) {
    var parsed = new DOMParser().parseFromString(
      '<!doctype html><body>' + String(html == null ? '' : html),
      'text/html',
    )
    var body = parsed.body
    var dropped = body.querySelectorAll(DROPPED)
    for (var i = 0; i < dropped.length; i++) dropped[i].remove()
    var all = body.querySelectorAll('*')
    for (var j = 0; j < all.length; j++) {
      var el = all[j]
      var tag = el.localName
      for (var a = el.attributes.length - 1; a >= 0; a--) {
        var attr = el.attributes[a]
        var name = attr.name.toLowerCase()
        if (name.indexOf('on') === 0 || name === 'style' || name === 'srcdoc' || name === 'contenteditable')
          el.removeAttribute(attr.name)
        else if (URL_ATTRIBUTES.indexOf(name) >= 0 && unsafeAddress(attr.value, name, tag))
          el.removeAttribute(attr.name)
      }
    }
    var fragment = document.createDocumentFragment()
    while (body.firstChild) fragment.appendChild(document.adoptNode(body.firstChild))
    return fragment
  }

  function fieldsOf(root) {
    return root.querySelectorAll('[data-key]')
  }

  function fill(root, data) {
    if (!Array.isArray(data)) return
    var byKey = Object.create(null)
    data.forEach(function (d) {
      if (d && typeof d.keyCode === 'string') byKey[d.keyCode] = d.keyValue == null ? '' : String(d.keyValue)
    })
    var fields = fieldsOf(root)
    for (var i = 0; i < fields.length; i++) {
      var key = fields[i].getAttribute('data-key')
      if (!(key in byKey)) continue
      if ('value' in fields[i] && fields[i].localName !== 'li') fields[i].value = byKey[key]
      else fields[i].textContent = byKey[key]
    }
  }

  function readBack(root) {
    var seen = Object.create(null)
    var out = []
    var fields = fieldsOf(root)
    for (var i = 0; i < fields.length; i++) {
      var key = fields[i].getAttribute('data-key')
      if (!key || seen[key]) continue
      seen[key] = true
      var value =
        'value' in fields[i] && fields[i].localName !== 'li' ? fields[i].value : fields[i].textContent
      out.push({ keyCode: key, keyValue: value })
    }
    return out
  }

  function Editor(id, container) {
    var self = this
    this.id = id
    this.docs = Object.create(null)
    this.current = null
    this.onToolbarCommandComplete = null
    this.root = setStyle(document.createElement('div'), {
      display: 'flex',
      flexDirection: 'column',
      height: '100%',
      minHeight: '240px',
      border: '1px solid #dcdfe6',
      background: '#fff',
      boxSizing: 'border-box',
    })
    this.root.setAttribute('data-editor-instance', id)
    this.toolbar = setStyle(document.createElement('div'), {
      display: 'flex',
      gap: '4px',
      padding: '4px 8px',
      borderBottom: '1px solid #e4e7ed',
      background: '#f5f7fa',
    })
    this.toolbar.setAttribute('role', 'toolbar')
    this.buttons = {}
    COMMANDS.forEach(function (c) {
      var b = setStyle(document.createElement('button'), {
        padding: '2px 10px',
        border: '1px solid #dcdfe6',
        borderRadius: '3px',
        background: '#fff',
        cursor: 'pointer',
        fontWeight: c.command === 'bold' ? 'bold' : 'normal',
        fontStyle: c.command === 'italic' ? 'italic' : 'normal',
      })
      b.type = 'button'
      b.textContent = c.label
      b.title = c.title
      b.setAttribute('data-command', c.command)
      // Keeps the selection in the body while the button is pressed.
      b.addEventListener('mousedown', function (e) {
        e.preventDefault()
      })
      b.addEventListener('click', function () {
        self.run(c.command)
      })
      self.buttons[c.command] = b
      self.toolbar.appendChild(b)
    })
    this.pages = setStyle(document.createElement('div'), {
      flex: '1',
      overflow: 'auto',
      padding: '12px 16px',
    })
    this.root.appendChild(this.toolbar)
    this.root.appendChild(this.pages)
    container.appendChild(this.root)
    this.refreshToolbar()
  }

  Editor.prototype.alive = function () {
    return instances[this.id] === this
  }

  Editor.prototype.run = function (command) {
    if (!this.alive()) return
    var doc = this.current && this.docs[this.current]
    var spec = COMMANDS.filter(function (c) {
      return c.command === command
    })[0]
    if (!spec) return
    if (spec.editing) {
      if (!doc || doc.readOnly) return
      doc.body.focus()
      try {
        document.execCommand(command, false)
      } catch (e) {
        /* an engine without the command leaves the text as it is */
      }
    }
    var hook = this.onToolbarCommandComplete
    if (typeof hook === 'function') {
      try {
        var answer = hook(command)
        if (answer && typeof answer.catch === 'function') answer.catch(function () {})
      } catch (e) {
        if (window.console) console.error('[editor] toolbar hook failed:', e)
      }
    }
  }

  Editor.prototype.refreshToolbar = function () {
    var doc = this.current && this.docs[this.current]
    var locked = !doc || doc.readOnly
    for (var k in this.buttons) {
      var editing = k !== 'save'
      this.buttons[k].disabled = editing && locked
      setStyle(this.buttons[k], { opacity: editing && locked ? '0.5' : '1' })
    }
  }

  Editor.prototype.show = function (code) {
    for (var k in this.docs) this.docs[k].page.style.display = k === code ? 'block' : 'none'
    this.current = code
    this.refreshToolbar()
  }

  Editor.prototype.setDocContent = function (options) {
    if (!this.alive() || !options || options.code == null) return
    var code = String(options.code)
    var doc = this.docs[code]
    if (!doc) {
      var page = document.createElement('div')
      page.setAttribute('data-doc-code', code)
      var title = setStyle(document.createElement('div'), {
        fontSize: '12px',
        color: '#909399',
        marginBottom: '8px',
      })
      var body = setStyle(document.createElement('div'), {
        minHeight: '200px',
        outline: 'none',
        lineHeight: '1.8',
        whiteSpace: 'pre-wrap',
      })
      body.setAttribute('data-doc-body', code)
      page.appendChild(title)
      page.appendChild(body)
      this.pages.appendChild(page)
      doc = this.docs[code] = { page: page, title: title, body: body, readOnly: false }
    }
    doc.title.textContent = options.docTplName == null ? '' : String(options.docTplName)
    doc.body.replaceChildren(inertFragment(options.docContent))
    if (options.data) fill(doc.body, options.data)
    doc.body.contentEditable = doc.readOnly ? 'false' : 'true'
    this.show(code)
  }

  Editor.prototype.setDocReadOnly = function (code, readOnly) {
    var doc = this.alive() && code != null && this.docs[String(code)]
    if (!doc) return
    doc.readOnly = !!readOnly
    doc.body.contentEditable = doc.readOnly ? 'false' : 'true'
    setStyle(doc.body, { background: doc.readOnly ? '#fafafa' : '#fff' })
    this.refreshToolbar()
  }

  Editor.prototype.getDocContent = function (code) {
    var doc = this.alive() && code != null && this.docs[String(code)]
    if (!doc) return []
    return [{ code: String(code), html: doc.body.innerHTML, data: readBack(doc.body) }]
  }

  function containerOf(selector) {
    if (selector && selector.nodeType === 1) return selector
    if (typeof selector !== 'string' || !selector) return null
    try {
      return document.querySelector(selector)
    } catch (e) {
      return null
    }
  }

  window.HMEditorLoader = {
    createEditorAsync: function (options) {
      return new Promise(function (resolve, reject) {
        // Created after the caller's task, as a loader that fetches its parts would.
        setTimeout(function () {
          var id = options && options.id != null ? String(options.id) : ''
          var container = containerOf(options && options.container)
          if (!id) return reject(new Error('editor id missing'))
          if (!container || !container.isConnected) return reject(new Error('editor container not found'))
          var existing = instances[id]
          if (existing && existing.root.isConnected) return resolve(existing)
          if (existing) delete instances[id]
          try {
            var editor = new Editor(id, container)
            instances[id] = editor
            resolve(editor)
          } catch (e) {
            reject(e)
          }
        }, 0)
      })
    },
    getInstance: function (id) {
      return (id != null && instances[String(id)]) || null
    },
    destroyEditor: function (id) {
      var editor = id != null && instances[String(id)]
      if (!editor) return false
      delete instances[String(id)]
      editor.root.remove()
      return true
    },
  }
})()
