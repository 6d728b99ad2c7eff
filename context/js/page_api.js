// The global page API object: thin functions over the internal bridge, one namespace per command
// group. Setters that the main window is not granted are offered too; the bridge refuses them.
;(function () {
  var internals = window.__WEBFRAME_INTERNALS__
  if (!internals || window.__WEBFRAME__) return

  function invoke(cmd, args) {
    return internals.invoke(cmd, args || {})
  }
  function call(group, command, args) {
    return invoke('plugin:' + group + '|' + command, args)
  }

  // dpi: logical sizes and positions scale to physical ones by the window's scale factor.
  function LogicalSize(width, height) {
    this.type = 'Logical'
    this.width = width
    this.height = height
  }
  LogicalSize.prototype.toPhysical = function (f) {
    return new PhysicalSize(this.width * f, this.height * f)
  }
  function PhysicalSize(width, height) {
    this.type = 'Physical'
    this.width = width
    this.height = height
  }
  PhysicalSize.prototype.toLogical = function (f) {
    return new LogicalSize(this.width / f, this.height / f)
  }
  function LogicalPosition(x, y) {
    this.type = 'Logical'
    this.x = x
    this.y = y
  }
  LogicalPosition.prototype.toPhysical = function (f) {
    return new PhysicalPosition(this.x * f, this.y * f)
  }
  function PhysicalPosition(x, y) {
    this.type = 'Physical'
    this.x = x
    this.y = y
  }
  PhysicalPosition.prototype.toLogical = function (f) {
    return new LogicalPosition(this.x / f, this.y / f)
  }
  var dpi = {
    LogicalSize: LogicalSize,
    PhysicalSize: PhysicalSize,
    LogicalPosition: LogicalPosition,
    PhysicalPosition: PhysicalPosition,
  }

  // event: listen registers a page callback and answers a function that stops listening.
  function listen(event, handler, options) {
    var target = (options && options.target) || { kind: 'Any' }
    if (typeof target === 'string') target = { kind: 'AnyLabel', label: target }
    var id = internals.transformCallback(handler)
    return call('event', 'listen', { event: event, target: target, handler: id }).then(function (eventId) {
      return function () {
        internals.unregisterCallback(id)
        return call('event', 'unlisten', { event: event, eventId: eventId })
      }
    })
  }
  function once(event, handler, options) {
    var stop = null
    return listen(
      event,
      function (e) {
        if (stop) stop()
        handler(e)
      },
      options,
    ).then(function (unlisten) {
      stop = unlisten
      return unlisten
    })
  }
  var event = {
    listen: listen,
    once: once,
    emit: function (name, payload) {
      return call('event', 'emit', { event: name, payload: payload })
    },
    emitTo: function (target, name, payload) {
      if (typeof target === 'string') target = { kind: 'AnyLabel', label: target }
      return call('event', 'emit_to', { target: target, event: name, payload: payload })
    },
  }

  // Resources live natively and are named by id; close() releases them.
  function Resource(rid) {
    this.rid = rid
  }
  Resource.prototype.close = function () {
    return call('resources', 'close', { rid: this.rid })
  }

  function Image(rid) {
    Resource.call(this, rid)
  }
  Image.prototype = Object.create(Resource.prototype)
  Image.prototype.rgba = function () {
    return call('image', 'rgba', { rid: this.rid }).then(function (bytes) {
      return new Uint8Array(bytes)
    })
  }
  Image.prototype.size = function () {
    return call('image', 'size', { rid: this.rid })
  }
  function bytesOf(data) {
    return Array.from(data instanceof ArrayBuffer ? new Uint8Array(data) : data)
  }
  Image.new = function (rgba, width, height) {
    return call('image', 'new', { rgba: bytesOf(rgba), width: width, height: height }).then(function (rid) {
      return new Image(rid)
    })
  }
  Image.fromBytes = function (bytes) {
    return call('image', 'from_bytes', { bytes: bytesOf(bytes) }).then(function (rid) {
      return new Image(rid)
    })
  }
  Image.fromPath = function (path) {
    return call('image', 'from_path', { path: path }).then(function (rid) {
      return new Image(rid)
    })
  }

  // menu: items are [rid, kind] pairs on the wire.
  function MenuNode(kind, rid, id) {
    Resource.call(this, rid)
    this.kind = kind
    this.id = id
  }
  MenuNode.prototype = Object.create(Resource.prototype)
  function menuArgs(node, extra) {
    var args = { rid: node.rid, kind: node.kind }
    for (var k in extra) args[k] = extra[k]
    return args
  }
  function refs(items) {
    return (Array.isArray(items) ? items : [items]).map(function (i) {
      return [i.rid, i.kind]
    })
  }
  function fromRef(ref) {
    return ref ? new MenuNode(ref[2], ref[0], ref[1]) : null
  }
  MenuNode.prototype.append = function (items) {
    return call('menu', 'append', menuArgs(this, { items: refs(items) }))
  }
  MenuNode.prototype.prepend = function (items) {
    return call('menu', 'prepend', menuArgs(this, { items: refs(items) }))
  }
  MenuNode.prototype.insert = function (items, position) {
    return call('menu', 'insert', menuArgs(this, { items: refs(items), position: position }))
  }
  MenuNode.prototype.remove = function (item) {
    return call('menu', 'remove', menuArgs(this, { item: [item.rid, item.kind] }))
  }
  MenuNode.prototype.removeAt = function (position) {
    return call('menu', 'remove_at', menuArgs(this, { position: position })).then(fromRef)
  }
  MenuNode.prototype.items = function () {
    return call('menu', 'items', menuArgs(this)).then(function (list) {
      return list.map(fromRef)
    })
  }
  MenuNode.prototype.get = function (id) {
    return call('menu', 'get', menuArgs(this, { id: id })).then(fromRef)
  }
  MenuNode.prototype.popup = function (at) {
    return call('menu', 'popup', menuArgs(this, { at: at || null }))
  }
  MenuNode.prototype.setAsAppMenu = function () {
    return call('menu', 'set_as_app_menu', menuArgs(this))
  }
  MenuNode.prototype.setAsWindowMenu = function () {
    return call('menu', 'set_as_window_menu', menuArgs(this))
  }
  MenuNode.prototype.setAsWindowsMenuForNSApp = function () {
    return call('menu', 'set_as_windows_menu_for_nsapp', menuArgs(this))
  }
  MenuNode.prototype.setAsHelpMenuForNSApp = function () {
    return call('menu', 'set_as_help_menu_for_nsapp', menuArgs(this))
  }
  MenuNode.prototype.text = function () {
    return call('menu', 'text', menuArgs(this))
  }
  MenuNode.prototype.setText = function (text) {
    return call('menu', 'set_text', menuArgs(this, { text: text }))
  }
  MenuNode.prototype.isEnabled = function () {
    return call('menu', 'is_enabled', menuArgs(this))
  }
  MenuNode.prototype.setEnabled = function (enabled) {
    return call('menu', 'set_enabled', menuArgs(this, { enabled: enabled }))
  }
  MenuNode.prototype.setAccelerator = function (accelerator) {
    return call('menu', 'set_accelerator', menuArgs(this, { accelerator: accelerator }))
  }
  MenuNode.prototype.isChecked = function () {
    return call('menu', 'is_checked', menuArgs(this))
  }
  MenuNode.prototype.setChecked = function (checked) {
    return call('menu', 'set_checked', menuArgs(this, { checked: checked }))
  }
  MenuNode.prototype.setIcon = function (icon) {
    return call('menu', 'set_icon', menuArgs(this, { icon: icon ? icon.rid : null }))
  }
  function maker(kind) {
    return function (options) {
      return call('menu', 'new', { kind: kind, options: options || {} }).then(function (r) {
        return new MenuNode(kind, r[0], r[1])
      })
    }
  }
  var menu = {
    Menu: { new: maker('Menu') },
    Submenu: { new: maker('Submenu') },
    MenuItem: { new: maker('MenuItem') },
    CheckMenuItem: { new: maker('Check') },
    IconMenuItem: { new: maker('Icon') },
    PredefinedMenuItem: { new: maker('Predefined') },
    defaultMenu: function () {
      return call('menu', 'create_default').then(function (r) {
        return new MenuNode('Menu', r[0], r[1])
      })
    },
  }

  // path: base directories are numbered as the native side numbers them.
  var BaseDirectory = {}
  ;[
    'Audio',
    'Cache',
    'Config',
    'Data',
    'LocalData',
    'Document',
    'Download',
    'Picture',
    'Public',
    'Video',
    'Resource',
    'Temp',
    'AppConfig',
    'AppData',
    'AppLocalData',
    'AppCache',
    'AppLog',
    'Desktop',
    'Executable',
    'Font',
    'Home',
    'Runtime',
    'Template',
  ].forEach(function (name, i) {
    BaseDirectory[name] = i + 1
  })
  var path = { BaseDirectory: BaseDirectory, sep: '/', delimiter: ':' }
  Object.keys(BaseDirectory).forEach(function (name) {
    var fn = name.charAt(0).toLowerCase() + name.slice(1) + 'Dir'
    path[fn] = function () {
      return call('path', 'resolve_directory', { directory: BaseDirectory[name] })
    }
  })
  path.resolveResource = function (p) {
    return call('path', 'resolve_directory', { directory: BaseDirectory.Resource, path: p })
  }
  path.resolve = function () {
    return call('path', 'resolve', { paths: Array.from(arguments) })
  }
  path.join = function () {
    return call('path', 'join', { paths: Array.from(arguments) })
  }
  path.normalize = function (p) {
    return call('path', 'normalize', { path: p })
  }
  path.dirname = function (p) {
    return call('path', 'dirname', { path: p })
  }
  path.extname = function (p) {
    return call('path', 'extname', { path: p })
  }
  path.basename = function (p, ext) {
    return call('path', 'basename', { path: p, ext: ext })
  }
  path.isAbsolute = function (p) {
    return call('path', 'is_absolute', { path: p })
  }

  // tray: offered for completeness; this application has no tray, so every call is answered so.
  var tray = {
    TrayIcon: {
      new: function (options) {
        return call('tray', 'new', { options: options || {} })
      },
      getById: function (id) {
        return call('tray', 'get_by_id', { id: id })
      },
      removeById: function (id) {
        return call('tray', 'remove_by_id', { id: id })
      },
    },
  }

  // window and web view: the calling window is the only one.
  function Window(label) {
    this.label = label
  }
  var queries = {
    scaleFactor: 'scale_factor',
    innerPosition: 'inner_position',
    outerPosition: 'outer_position',
    innerSize: 'inner_size',
    outerSize: 'outer_size',
    isFullscreen: 'is_fullscreen',
    isMinimized: 'is_minimized',
    isMaximized: 'is_maximized',
    isFocused: 'is_focused',
    isDecorated: 'is_decorated',
    isResizable: 'is_resizable',
    isMaximizable: 'is_maximizable',
    isMinimizable: 'is_minimizable',
    isClosable: 'is_closable',
    isVisible: 'is_visible',
    isEnabled: 'is_enabled',
    isAlwaysOnTop: 'is_always_on_top',
    title: 'title',
    theme: 'theme',
    activityName: 'activity_name',
    sceneIdentifier: 'scene_identifier',
    toggleMaximize: 'toggle_maximize',
    maximize: 'maximize',
    unmaximize: 'unmaximize',
    minimize: 'minimize',
    unminimize: 'unminimize',
    show: 'show',
    hide: 'hide',
    close: 'close',
    destroy: 'destroy',
    center: 'center',
    setFocus: 'set_focus',
  }
  Object.keys(queries).forEach(function (name) {
    Window.prototype[name] = function () {
      return call('window', queries[name], { label: this.label })
    }
  })
  var setters = {
    setTitle: ['set_title', 'value'],
    setSize: ['set_size', 'value'],
    setMinSize: ['set_min_size', 'value'],
    setMaxSize: ['set_max_size', 'value'],
    setPosition: ['set_position', 'value'],
    setResizable: ['set_resizable', 'value'],
    setFullscreen: ['set_fullscreen', 'value'],
    setDecorations: ['set_decorations', 'value'],
    setAlwaysOnTop: ['set_always_on_top', 'value'],
    setTheme: ['set_theme', 'value'],
  }
  Object.keys(setters).forEach(function (name) {
    Window.prototype[name] = function (value) {
      var args = { label: this.label }
      args[setters[name][1]] = value
      return call('window', setters[name][0], args)
    }
  })
  Window.prototype.listen = function (name, handler) {
    return listen(name, handler, { target: { kind: 'Window', label: this.label } })
  }
  Window.prototype.emit = event.emit
  function getCurrentWindow() {
    return new Window('main')
  }
  function monitor(m) {
    return m
  }
  var windowNs = {
    Window: Window,
    getCurrentWindow: getCurrentWindow,
    getAllWindows: function () {
      return call('window', 'get_all_windows').then(function (labels) {
        return labels.map(function (l) {
          return new Window(l)
        })
      })
    },
    currentMonitor: function () {
      return call('window', 'current_monitor').then(monitor)
    },
    primaryMonitor: function () {
      return call('window', 'primary_monitor').then(monitor)
    },
    availableMonitors: function () {
      return call('window', 'available_monitors')
    },
    monitorFromPoint: function (x, y) {
      return call('window', 'monitor_from_point', { x: x, y: y })
    },
    cursorPosition: function () {
      return call('window', 'cursor_position')
    },
  }

  function Webview(label) {
    this.label = label
  }
  Webview.prototype.position = function () {
    return call('webview', 'webview_position', { label: this.label })
  }
  Webview.prototype.size = function () {
    return call('webview', 'webview_size', { label: this.label })
  }
  var webview = {
    Webview: Webview,
    getCurrentWebview: function () {
      return new Webview('main')
    },
    getAllWebviews: function () {
      return call('webview', 'get_all_webviews').then(function (list) {
        return list.map(function (w) {
          return new Webview(w.label)
        })
      })
    },
  }
  var webviewWindow = {
    getCurrentWebviewWindow: getCurrentWindow,
    getAllWebviewWindows: windowNs.getAllWindows,
  }

  var app = {
    getName: function () {
      return call('app', 'name')
    },
    getVersion: function () {
      return call('app', 'version')
    },
    getIdentifier: function () {
      return call('app', 'identifier')
    },
    getWebframeVersion: function () {
      return call('app', 'webframe_version')
    },
    getBundleType: function () {
      return call('app', 'bundle_type')
    },
    supportsMultipleWindows: function () {
      return call('app', 'supports_multiple_windows')
    },
  }

  var core = {
    invoke: invoke,
    transformCallback: internals.transformCallback,
    Resource: Resource,
    isDesktop: function () {
      return true
    },
  }

  // mocks: lets page tests answer commands without the native side.
  var realPost = internals.postMessage
  var mocks = {
    mockIPC: function (handler) {
      internals.postMessage = function (text) {
        var m = JSON.parse(text)
        Promise.resolve()
          .then(function () {
            return handler(m.cmd, m.payload)
          })
          .then(
            function (v) {
              internals.runCallback(m.callback, v)
            },
            function (e) {
              internals.runCallback(m.error, e)
            },
          )
      }
    },
    clearMocks: function () {
      internals.postMessage = realPost
    },
  }

  Object.defineProperty(window, '__WEBFRAME__', {
    value: {
      app: app,
      core: core,
      dpi: dpi,
      event: event,
      image: { Image: Image },
      menu: menu,
      mocks: mocks,
      path: path,
      tray: tray,
      webview: webview,
      webviewWindow: webviewWindow,
      window: windowNs,
    },
    writable: false,
    configurable: false,
  })
})()
