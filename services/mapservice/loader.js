/* Map-service stand-in: the loader and the map members the institution picker uses, over a fixed
 * gazetteer, drawn as a grid. Nothing here reaches the network. */
;(function () {
  'use strict'
  var PLACES = [
    {
      name: '西湖文化广场',
      pname: '浙江省',
      cityname: '杭州市',
      adname: '拱墅区',
      address: '中山北路西湖文化广场',
      lng: 120.1653,
      lat: 30.2766,
    },
    {
      name: '武林广场',
      pname: '浙江省',
      cityname: '杭州市',
      adname: '拱墅区',
      address: '武林广场1号',
      lng: 120.1645,
      lat: 30.2723,
    },
    {
      name: '杭州东站',
      pname: '浙江省',
      cityname: '杭州市',
      adname: '上城区',
      address: '天城路1号',
      lng: 120.2126,
      lat: 30.2908,
    },
    {
      name: '浙江大学紫金港校区',
      pname: '浙江省',
      cityname: '杭州市',
      adname: '西湖区',
      address: '余杭塘路866号',
      lng: 120.0857,
      lat: 30.3035,
    },
    {
      name: '文三路数码街',
      pname: '浙江省',
      cityname: '杭州市',
      adname: '西湖区',
      address: '文三路259号',
      lng: 120.1305,
      lat: 30.2787,
    },
    {
      name: '黄龙体育中心',
      pname: '浙江省',
      cityname: '杭州市',
      adname: '西湖区',
      address: '黄龙路1号',
      lng: 120.1369,
      lat: 30.2675,
    },
    {
      name: '湖滨银泰',
      pname: '浙江省',
      cityname: '杭州市',
      adname: '上城区',
      address: '延安路258号',
      lng: 120.1633,
      lat: 30.2586,
    },
    {
      name: '钱江新城市民中心',
      pname: '浙江省',
      cityname: '杭州市',
      adname: '上城区',
      address: '解放东路18号',
      lng: 120.211,
      lat: 30.245,
    },
    {
      name: '滨江区政府',
      pname: '浙江省',
      cityname: '杭州市',
      adname: '滨江区',
      address: '江汉路1515号',
      lng: 120.2118,
      lat: 30.2084,
    },
    {
      name: '拱宸桥',
      pname: '浙江省',
      cityname: '杭州市',
      adname: '拱墅区',
      address: '桥弄街拱宸桥',
      lng: 120.1421,
      lat: 30.3195,
    },
    {
      name: '湖墅南路社区卫生服务中心',
      pname: '浙江省',
      cityname: '杭州市',
      adname: '拱墅区',
      address: '湖墅南路120号',
      lng: 120.1523,
      lat: 30.2805,
    },
    {
      name: '文一西路仓前街道',
      pname: '浙江省',
      cityname: '杭州市',
      adname: '余杭区',
      address: '文一西路1818号',
      lng: 120.0102,
      lat: 30.2901,
    },
  ]

  function LngLat(lng, lat) {
    this.lng = Number(lng)
    this.lat = Number(lat)
  }
  LngLat.prototype.getLng = function () {
    return this.lng
  }
  LngLat.prototype.getLat = function () {
    return this.lat
  }
  function toLngLat(p) {
    if (p instanceof LngLat) return p
    if (Array.isArray(p)) return new LngLat(p[0], p[1])
    return new LngLat(p.lng, p.lat)
  }
  // Degrees per pixel at a zoom level (roughly the web map scale at this latitude).
  function scale(zoom) {
    return 360 / (256 * Math.pow(2, zoom))
  }

  function Map(container, opts) {
    opts = opts || {}
    this._el = typeof container === 'string' ? document.getElementById(container) : container
    this._zoom = opts.zoom || 13
    this._center = toLngLat(opts.center || [120.1551, 30.2741])
    this._markers = []
    this._handlers = {}
    var el = this._el
    el.innerHTML = ''
    el.style.position = el.style.position || 'relative'
    el.style.overflow = 'hidden'
    el.style.minHeight = el.style.minHeight || '300px'
    el.style.background = '#eef3ea'
    el.style.backgroundImage =
      'linear-gradient(#d5dccf 1px, transparent 1px), linear-gradient(90deg, #d5dccf 1px, transparent 1px)'
    el.style.backgroundSize = '40px 40px'
    el.setAttribute('data-map', 'grid')
    var self = this
    el.addEventListener('click', function (ev) {
      if (ev.target && ev.target.getAttribute && ev.target.getAttribute('data-marker')) return
      var r = el.getBoundingClientRect()
      var lnglat = self._toLngLat(ev.clientX - r.left, ev.clientY - r.top)
      ;(self._handlers.click || []).forEach(function (h) {
        h({ lnglat: lnglat, type: 'click', target: self })
      })
    })
    this._draw()
  }
  Map.prototype._size = function () {
    return { w: this._el.clientWidth || 600, h: this._el.clientHeight || 400 }
  }
  Map.prototype._toLngLat = function (x, y) {
    var s = this._size(),
      k = scale(this._zoom)
    return new LngLat(
      Math.round((this._center.lng + (x - s.w / 2) * k) * 1e6) / 1e6,
      Math.round((this._center.lat - (y - s.h / 2) * k) * 1e6) / 1e6,
    )
  }
  Map.prototype._toPixel = function (p) {
    var s = this._size(),
      k = scale(this._zoom)
    return { x: s.w / 2 + (p.lng - this._center.lng) / k, y: s.h / 2 - (p.lat - this._center.lat) / k }
  }
  Map.prototype._draw = function () {
    var el = this._el,
      self = this
    Array.prototype.slice.call(el.querySelectorAll('[data-label],[data-marker]')).forEach(function (n) {
      n.remove()
    })
    PLACES.forEach(function (p) {
      var px = self._toPixel(p)
      var label = document.createElement('span')
      label.setAttribute('data-label', p.name)
      label.textContent = p.name
      label.style.cssText =
        'position:absolute;font-size:11px;color:#667;pointer-events:none;white-space:nowrap;' +
        'left:' +
        px.x +
        'px;top:' +
        px.y +
        'px'
      el.appendChild(label)
    })
    this._markers.forEach(function (m) {
      var px = self._toPixel(m._position)
      var dot = document.createElement('span')
      dot.setAttribute('data-marker', m._title || 'marker')
      dot.title = m._title || ''
      dot.style.cssText =
        'position:absolute;width:14px;height:14px;margin:-14px 0 0 -7px;border-radius:50% 50% 50% 0;' +
        'background:#e6453a;transform:rotate(-45deg);left:' +
        px.x +
        'px;top:' +
        px.y +
        'px'
      el.appendChild(dot)
    })
  }
  Map.prototype.on = function (name, handler) {
    ;(this._handlers[name] = this._handlers[name] || []).push(handler)
  }
  Map.prototype.off = function (name, handler) {
    this._handlers[name] = (this._handlers[name] || []).filter(function (h) {
      return h !== handler
    })
  }
  Map.prototype.add = function (overlay) {
    ;[].concat(overlay).forEach(function (m) {
      m.setMap(this)
    }, this)
  }
  Map.prototype.remove = function (overlay) {
    ;[].concat(overlay).forEach(function (m) {
      m.setMap(null)
    })
  }
  Map.prototype.clearMap = function () {
    this._markers.slice().forEach(function (m) {
      m.setMap(null)
    })
  }
  Map.prototype.setZoom = function (z) {
    this._zoom = z
    this._draw()
  }
  Map.prototype.getZoom = function () {
    return this._zoom
  }
  Map.prototype.setCenter = function (c) {
    this._center = toLngLat(c)
    this._draw()
  }
  Map.prototype.getCenter = function () {
    return this._center
  }
  Map.prototype.setZoomAndCenter = function (z, c) {
    this._zoom = z
    this.setCenter(c)
  }
  Map.prototype.destroy = function () {
    this._el.innerHTML = ''
    this._markers = []
    this._handlers = {}
  }

  function Marker(opts) {
    opts = opts || {}
    this._position = toLngLat(opts.position || [0, 0])
    this._title = opts.title || ''
    this._map = null
    if (opts.map) this.setMap(opts.map)
  }
  Marker.prototype.setMap = function (map) {
    if (this._map) {
      var list = this._map._markers
      list.splice(list.indexOf(this), 1)
      this._map._draw()
    }
    this._map = map
    if (map) {
      map._markers.push(this)
      map._draw()
    }
  }
  Marker.prototype.getPosition = function () {
    return this._position
  }
  Marker.prototype.setPosition = function (p) {
    this._position = toLngLat(p)
    if (this._map) this._map._draw()
  }

  function distance(a, b) {
    var dx = (a.lng - b.lng) * Math.cos((a.lat * Math.PI) / 180),
      dy = a.lat - b.lat
    return Math.sqrt(dx * dx + dy * dy) * 111320
  }
  function poi(p) {
    return {
      id: 'P' + PLACES.indexOf(p),
      name: p.name,
      pname: p.pname,
      cityname: p.cityname,
      adname: p.adname,
      address: p.address,
      location: new LngLat(p.lng, p.lat),
      type: '',
    }
  }

  function Geocoder(opts) {
    this._radius = (opts && opts.radius) || 1000
  }
  // The nearest gazetteer place; beyond the search radius the nearest one still names the area,
  // as a real reverse geocoder names the district of any point.
  Geocoder.prototype.getAddress = function (at, cb) {
    var p = toLngLat(at),
      best = null,
      bestD = Infinity
    PLACES.forEach(function (q) {
      var d = distance(p, q)
      if (d < bestD) {
        bestD = d
        best = q
      }
    })
    setTimeout(
      function () {
        if (!best || bestD > 50000) return cb('no_data', { info: 'NO_DATA' })
        var near = bestD <= this._radius
        cb('complete', {
          info: 'OK',
          regeocode: {
            formattedAddress:
              best.pname + best.cityname + best.adname + (near ? best.address : best.adname + '附近'),
            addressComponent: {
              province: best.pname,
              city: best.cityname,
              district: best.adname,
              township: '',
            },
            pois: near ? [poi(best)] : [],
          },
        })
      }.bind(this),
      0,
    )
  }

  function search(keyword) {
    var k = String(keyword || '').trim()
    if (!k) return []
    return PLACES.filter(function (p) {
      return (p.name + p.address + p.adname + p.cityname).indexOf(k) >= 0
    }).map(poi)
  }
  function AutoComplete(opts) {
    this._opts = opts || {}
  }
  AutoComplete.prototype.search = function (keyword, cb) {
    var tips = search(keyword).map(function (p) {
      return {
        id: p.id,
        name: p.name,
        district: p.pname + p.cityname + p.adname,
        address: p.address,
        location: p.location,
      }
    })
    setTimeout(function () {
      cb(tips.length ? 'complete' : 'no_data', { info: 'OK', count: tips.length, tips: tips })
    }, 0)
  }
  function PlaceSearch(opts) {
    this._opts = opts || {}
  }
  PlaceSearch.prototype.search = function (keyword, cb) {
    var pois = search(keyword)
    setTimeout(function () {
      cb(pois.length ? 'complete' : 'no_data', {
        info: 'OK',
        poiList: { pois: pois, count: pois.length, pageIndex: 1, pageSize: 10 },
      })
    }, 0)
  }

  var AMap = {
    version: '2.0',
    LngLat: LngLat,
    Map: Map,
    Marker: Marker,
    Geocoder: Geocoder,
    AutoComplete: AutoComplete,
    Autocomplete: AutoComplete,
    PlaceSearch: PlaceSearch,
    // Every plugin is part of this script; loading one only defers the callback.
    plugin: function (names, cb) {
      setTimeout(function () {
        if (cb) cb()
      }, 0)
    },
  }

  window.AMapLoader = {
    load: function (opts) {
      if (!opts || typeof opts.key !== 'string') return Promise.reject(new Error('key required'))
      window.AMap = AMap
      return Promise.resolve(AMap)
    },
  }
})()
