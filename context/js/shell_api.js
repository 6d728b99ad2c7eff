// The shell namespace: open a target with the system's handler, and the process API (Command,
// Child, EventEmitter) whose execute/spawn/stdin_write/kill commands the bridge refuses.
;(function () {
  var api = window.__WEBFRAME__
  if (!api) return
  var internals = window.__WEBFRAME_INTERNALS__

  function EventEmitter() {
    this.listeners = {}
  }
  EventEmitter.prototype.on = function (name, fn) {
    ;(this.listeners[name] = this.listeners[name] || []).push(fn)
    return this
  }
  EventEmitter.prototype.off = function (name, fn) {
    this.listeners[name] = (this.listeners[name] || []).filter(function (f) {
      return f !== fn
    })
    return this
  }
  EventEmitter.prototype.once = function (name, fn) {
    var self = this
    function wrapped(arg) {
      self.off(name, wrapped)
      fn(arg)
    }
    return this.on(name, wrapped)
  }
  EventEmitter.prototype.emit = function (name, arg) {
    ;(this.listeners[name] || []).slice().forEach(function (fn) {
      fn(arg)
    })
    return this
  }

  function Child(pid) {
    this.pid = pid
  }
  Child.prototype.write = function (data) {
    return internals.invoke('plugin:shell|stdin_write', { pid: this.pid, buffer: data })
  }
  Child.prototype.kill = function () {
    return internals.invoke('plugin:shell|kill', { cmd: 'killChild', pid: this.pid })
  }

  function Command(program, args, options) {
    EventEmitter.call(this)
    this.program = program
    this.args = typeof args === 'string' ? [args] : args || []
    this.options = options || {}
    this.stdout = new EventEmitter()
    this.stderr = new EventEmitter()
  }
  Command.prototype = Object.create(EventEmitter.prototype)
  Command.create = function (program, args, options) {
    return new Command(program, args, options)
  }
  Command.prototype.spawn = function () {
    var self = this
    var onEvent = internals.transformCallback(function (e) {
      if (e.event === 'Stdout') self.stdout.emit('data', e.payload)
      else if (e.event === 'Stderr') self.stderr.emit('data', e.payload)
      else if (e.event === 'Error') self.emit('error', e.payload)
      else if (e.event === 'Terminated') self.emit('close', e.payload)
    })
    return internals
      .invoke('plugin:shell|spawn', {
        program: this.program,
        args: this.args,
        options: this.options,
        onEvent: onEvent,
      })
      .then(function (pid) {
        return new Child(pid)
      })
  }
  Command.prototype.execute = function () {
    return internals.invoke('plugin:shell|execute', {
      program: this.program,
      args: this.args,
      options: this.options,
    })
  }

  Object.defineProperty(api, 'shell', {
    value: Object.freeze({
      Command: Command,
      Child: Child,
      EventEmitter: EventEmitter,
      open: function (path, withApp) {
        return internals.invoke('plugin:shell|open', { path: path, with: withApp })
      },
    }),
    writable: false,
    enumerable: true,
  })
})()
