'use strict';
// The live map: Leaflet's plain (non-geographic) coordinates, one map unit a
// pixel at zoom 0; square (x, y) lies at latitude -y, longitude x, scaled.
(async function () {
  const meta = await (await fetch('/api/map')).json();
  const unit = meta.squarePx / 2 ** meta.zmax;  // map units a square
  const bounds = L.latLngBounds([[-meta.height * unit, 0], [0, meta.width * unit]]);
  const map = L.map('map', {
    crs: L.CRS.Simple, minZoom: 0, maxZoom: meta.zmax, zoomSnap: 1,
    maxBounds: bounds.pad(0.5), attributionControl: false,
  });
  let version = meta.version;
  const tiles = L.tileLayer('/tile/{z}/{x}/{y}.png?v={v}', {
    v: version, tileSize: meta.tile, noWrap: true, bounds: bounds,
    minZoom: 0, maxZoom: meta.zmax, maxNativeZoom: meta.zmax,
  }).addTo(map);
  map.fitBounds(bounds);
  document.getElementById('title').textContent = meta.name;

  let system = meta.active;
  let lastSquare = null, lastInfo = null, lastSearch = null, query = '';
  const $ = (id) => document.getElementById(id);

  const squareAt = (ll) => ({ x: Math.floor(ll.lng / unit), y: Math.floor(-ll.lat / unit) });
  const inside = (sq) => sq.x >= 0 && sq.y >= 0 && sq.x < meta.width && sq.y < meta.height;
  const centreOf = (x, y) => L.latLng(-(y + 0.5) * unit, (x + 0.5) * unit);
  const shown = (x, y, k = system) => {
    const s = meta.systems[k];
    return '(' + (x - s.zerox) + ',' + (y - s.zeroy) * s.ydir + ')';
  };
  // Pixels a square at zoom z, below 1 when a pixel stands for a block.
  const squarePixels = (z) => meta.squarePx * 2 ** (z - meta.zmax);

  function showPointer() {
    $('pointer').textContent = lastSquare && inside(lastSquare)
      ? shown(lastSquare.x, lastSquare.y) + ' ' + meta.systems[system].name : '\u00a0';
  }
  function showSystem() {
    $('system').textContent = 'System: ' + (meta.systems[system].name || '(none)');
  }
  function nextSystem() {
    system = (system + 1) % meta.systems.length;
    showSystem();
    showPointer();
    if (lastInfo) showInfo(lastInfo);
    if (lastSearch) showSearch(lastSearch);
  }

  function showInfo(sq) {
    const lines = ['Square ' + shown(sq.x, sq.y) + ' ' + meta.systems[system].name];
    lines.push('Terrain: ' + sq.terrain.name + ' (' + sq.terrain.abbr + ')');
    lines.push('Structure: ' + (sq.structure.name || 'none') + ' (' + sq.structure.abbr + ')');
    lines.push('Scouted: ' + (sq.scouted ? 'yes' : 'no'));
    if (sq.items.length === 0) lines.push('Items: none');
    for (const it of sq.items) lines.push('Item ' + it.text + ': ' + it.name);
    for (const c of sq.coords) lines.push((c.system || '(none)') + ': (' + c.x + ',' + c.y + ')');
    $('info').textContent = lines.join('\n');
  }

  const marks = L.layerGroup().addTo(map);
  function showSearch(r) {
    marks.clearLayers();
    const list = $('results');
    list.textContent = '';
    if (r.error) {
      $('total').textContent = r.error + ': ' + r.target;
      return;
    }
    $('total').textContent = 'Total: ' + r.total +
      (r.total > r.matches.length ? ' (the first ' + r.matches.length + ' marked)' : '');
    for (const [x, y] of r.matches) {
      L.circleMarker(centreOf(x, y), { radius: 7, weight: 2, fill: false, className: 'vx-mark' }).addTo(marks);
    }
    for (const [x, y] of r.matches.slice(0, 20)) {
      const a = document.createElement('a');
      a.href = '#';
      a.textContent = shown(x, y);
      a.addEventListener('click', (e) => {
        e.preventDefault();
        map.setView(centreOf(x, y), Math.max(map.getZoom(), meta.zmax - 1));
      });
      const li = document.createElement('li');
      li.appendChild(a);
      list.appendChild(li);
    }
  }

  map.on('mousemove', (e) => { lastSquare = squareAt(e.latlng); showPointer(); });
  map.on('click', async (e) => {
    const sq = squareAt(e.latlng);
    if (!inside(sq)) return;
    const r = await fetch('/api/square?x=' + sq.x + '&y=' + sq.y);
    if (!r.ok) return;
    lastInfo = await r.json();
    showInfo(lastInfo);
  });
  $('system').addEventListener('click', nextSystem);
  document.addEventListener('keydown', (e) => {
    if ((e.key === 'k' || e.key === 'K') && e.target.tagName !== 'INPUT') nextSystem();
  });
  $('find').addEventListener('submit', async (e) => {
    e.preventDefault();
    query = $('search').value.trim();
    if (!query) return;
    const r = await fetch('/api/search?q=' + encodeURIComponent(query));
    if (!r.ok) return;
    lastSearch = await r.json();
    showSearch(lastSearch);
  });

  // The view as the server draws it, with the rings of the last search.
  $('download').addEventListener('click', () => {
    const z = map.getZoom(), p = squarePixels(z);
    const full = (n) => (p >= 1 ? n * p : Math.ceil(n * p));
    const b = map.getPixelBounds();
    const x = Math.max(0, Math.floor(b.min.x)), y = Math.max(0, Math.floor(b.min.y));
    const w = Math.min(4096, full(meta.width) - x, Math.ceil(b.max.x) - x);
    const h = Math.min(4096, full(meta.height) - y, Math.ceil(b.max.y) - y);
    $('download').href = w > 0 && h > 0
      ? '/view.png?z=' + z + '&x=' + x + '&y=' + y + '&w=' + w + '&h=' + h + '&q=' + encodeURIComponent(query)
      : '/view.png';
  });

  // The file changed: the tiles over the changed squares are drawn again.
  async function poll() {
    try {
      const r = await fetch('/api/changes?since=' + version);
      if (!r.ok) return;
      const c = await r.json();
      if (c.version === version) return;
      if (c.all) {
        const m = await (await fetch('/api/map')).json();
        if (m.width !== meta.width || m.height !== meta.height) return location.reload();
        version = c.version;
        tiles.options.v = version;
        tiles.redraw();
        return;
      }
      version = c.version;
      tiles.options.v = version;
      for (const key in tiles._tiles) {
        const t = tiles._tiles[key], k = t.coords, p = squarePixels(k.z), side = meta.tile / p;
        const x0 = k.x * side, y0 = k.y * side;
        const hit = c.rects.some(([a, b, e, f]) => a < x0 + side && e > x0 && b < y0 + side && f > y0);
        if (hit) t.el.src = '/tile/' + k.z + '/' + k.x + '/' + k.y + '.png?v=' + version;
      }
    } catch (err) {
      // the server may be restarting; the next poll tries again
    }
  }
  setInterval(poll, 1000);

  showSystem();
  window.vexmoor = { map, tiles, meta, centreOf, version: () => version };
})();
