'use strict';
// The live map: Leaflet's plain (non-geographic) coordinates, one map unit a
// pixel at zoom 0; square (x, y) lies at latitude -y, longitude x, scaled.
(async function () {
  const $ = (id) => document.getElementById(id);
  const NARROW = 720;    // below this many pixels of width the panel folds away
  const SETTLE_MS = 500;  // a view held this long becomes a step of the history
  const INT = /^-?\d{1,6}$/;

  // Choices kept across reloads; without storage the page still works.
  const recall = (key) => { try { return localStorage.getItem('vexmoor.' + key); } catch (e) { return null; } };
  const keep = (key, value) => { try { localStorage.setItem('vexmoor.' + key, value); } catch (e) { /* not kept */ } };

  const LIST_STEP = 20;   // matches listed at a time
  const WAIT_S = 25;      // a wait for news, after which the page asks again
  const RETRY_MS = 2000;  // after a failed ask

  // The right the page's address brought: the players' right shows only the
  // players' map, as does the players' address (/players).
  const granted = await fetch('/api/access');
  if (!granted.ok) {
    $('info').textContent = await granted.text();
    return;
  }
  const access = await granted.json();
  const playersOnly = access.right === 'players' || location.pathname === '/players';
  let view = playersOnly || new URLSearchParams(location.hash.slice(1)).get('view') === 'players' ? 'players' : 'whole';
  // Every ask names the map it is for: the whole map, or the players'.
  const viewQuery = () => (view === 'players' ? '&view=players' : '');
  const ask = (path) => fetch(path + (path.includes('?') ? '' : '?') + viewQuery());

  const meta = await (await ask('/api/map')).json();
  // While the map holds an unfinished merge, the server says so, and so does the page.
  let unfinishedShown = false;
  const showUnfinished = (line) => {
    unfinishedShown = !!line;
    $('unfinished').hidden = !line;
    $('unfinished').textContent = line || '';
  };
  showUnfinished(meta.unfinished);
  const unit = meta.squarePx / 2 ** meta.zmax;  // map units a square
  const bounds = L.latLngBounds([[-meta.height * unit, 0], [0, meta.width * unit]]);
  let narrow = window.innerWidth < NARROW;
  document.body.classList.toggle('folded', narrow);
  const map = L.map('map', {
    crs: L.CRS.Simple, minZoom: 0, maxZoom: meta.zmax, zoomSnap: 1,
    attributionControl: false,
  });
  let version = meta.version;
  const hashColors = new URLSearchParams(location.hash.slice(1)).get('c');
  let colors = (hashColors || recall('colors')) === 'map' ? 'map' : 'screen';
  const tiles = L.tileLayer('/tile/{z}/{x}/{y}.png?v={v}&colors={colors}{shown}', {
    v: version, colors: colors, shown: viewQuery(), tileSize: meta.tile, noWrap: true, bounds: bounds,
    minZoom: 0, maxZoom: meta.zmax, maxNativeZoom: meta.zmax,
  }).addTo(map);
  document.getElementById('title').textContent = meta.name;

  let system = meta.active;
  let lastSquare = null, lastInfo = null, lastSearch = null, query = '';
  let clicked = null;  // the square clicked last, ringed, its info in the panel
  let waiting = null;  // the ask for news under way (an AbortController)

  const squareAt = (ll) => ({ x: Math.floor(ll.lng / unit), y: Math.floor(-ll.lat / unit) });
  const inside = (sq) => sq.x >= 0 && sq.y >= 0 && sq.x < meta.width && sq.y < meta.height;
  const centreOf = (x, y) => L.latLng(-(y + 0.5) * unit, (x + 0.5) * unit);
  const shownX = (x, k = system) => x - meta.systems[k].zerox;
  const shownY = (y, k = system) => (y - meta.systems[k].zeroy) * meta.systems[k].ydir;
  const shown = (x, y, k = system) => '(' + shownX(x, k) + ',' + shownY(y, k) + ')';
  const clamp = (v, lo, hi) => Math.min(Math.max(v, lo), hi);
  // The map may be panned until its edge is at the middle of the view, at
  // every zoom (so that a view may stand clear of the controls).
  function keepNear(z = map.getZoom()) {
    const half = map.getSize().divideBy(2 * 2 ** z);
    map.setMaxBounds(L.latLngBounds([[-meta.height * unit - half.y, -half.x], [half.y, meta.width * unit + half.x]]));
  }
  // Pixels a square at zoom z, below 1 when a pixel stands for a block.
  const squarePixels = (z) => meta.squarePx * 2 ** (z - meta.zmax);
  // The square at the centre of the view, or the nearest one of the map.
  function centre() {
    const sq = squareAt(map.getCenter());
    return { x: clamp(sq.x, 0, meta.width - 1), y: clamp(sq.y, 0, meta.height - 1) };
  }

  // Buttons over the map's top right corner.
  function control(build) {
    const C = L.Control.extend({
      onAdd: function () {
        const el = L.DomUtil.create('div', 'leaflet-bar');
        build(el);
        L.DomEvent.disableClickPropagation(el);
        L.DomEvent.disableScrollPropagation(el);
        return el;
      },
    });
    return new C({ position: 'topright' }).addTo(map);
  }
  function button(parent, id, text, title, act) {
    const b = L.DomUtil.create('button', 'vx-button', parent);
    b.type = 'button';
    b.id = id;
    b.textContent = text;
    b.title = title;
    b.addEventListener('click', act);
    return b;
  }

  function fold(on) {
    document.body.classList.toggle('folded', on);
    map.invalidateSize();
    drawRulers();
    updateDownload();
  }
  control((el) => button(el, 'fold', 'Panel', 'Show or hide the side panel',
    () => fold(!document.body.classList.contains('folded'))));
  window.addEventListener('resize', () => {
    const now = window.innerWidth < NARROW;
    if (now === narrow) return;
    narrow = now;
    fold(now);
  });

  // The legend: every terrain and structure of terrain.dat as the tiles draw
  // them, those the map has first, and the mark of a search.
  let legendOpen = recall('legend') === 'open';
  let legend = null;
  control((el) => {
    button(el, 'legend-button', 'Legend', 'Show or hide the legend', () => {
      legendOpen = !legendOpen;
      keep('legend', legendOpen ? 'open' : 'closed');
      showLegend();
    });
    legend = L.DomUtil.create('div', 'vx-legend', el);
    legend.id = 'legend';
  });
  async function showLegend() {
    legend.hidden = !legendOpen;
    if (!legendOpen) return;
    const r = await ask('/api/legend');
    if (!r.ok) return;
    const l = await r.json();
    legend.textContent = '';
    const row = (sample, text, absent) => {
      const div = document.createElement('div');
      if (absent) {
        div.className = 'absent';
        div.title = 'Not on this map';
      }
      const span = document.createElement('span');
      span.textContent = text;
      div.append(sample, span);
      legend.appendChild(div);
      return div;
    };
    const group = (title, kind, entries) => {
      const h = document.createElement('h2');
      h.textContent = title;
      legend.appendChild(h);
      for (const e of entries.filter((e) => e.present).concat(entries.filter((e) => !e.present))) {
        const img = document.createElement('img');
        img.alt = '';
        img.src = '/legend/' + kind + '/' + e.code + '.png?colors=' + colors;
        const div = row(img, e.name + ' (' + e.abbr + ')', !e.present);
        div.dataset.kind = kind;
        div.dataset.code = e.code;
      }
    };
    group('Terrains', 'terrain', l.terrains);
    group('Structures', 'structure', l.structures);
    const ring = document.createElement('span');
    ring.className = 'vx-ring';
    row(ring, 'Found by a search', false);
  }

  // Coordinates along the top and left edges, in the chosen system, every
  // 1, 5, 10, 20, 50 ... squares so that labels keep `room` pixels apart
  // (a label's width across the top, its height down the side).
  const STEPS = [1, 5, 10, 20, 50, 100, 200, 500, 1000, 2000, 5000, 10000, 20000, 50000];
  const stepFor = (room) => STEPS.find((k) => k * squarePixels(map.getZoom()) >= room) || 50000;
  function ruler(el, lo, hi, zero, step, label, at, side) {
    el.textContent = '';
    for (let k = zero + Math.ceil((lo - zero) / step) * step; k <= hi; k += step) {
      const span = document.createElement('span');
      span.textContent = label(k);
      span.style[side] = at(k) + 'px';
      el.appendChild(span);
    }
  }
  function drawRulers() {
    const s = meta.systems[system];
    const a = squareAt(map.containerPointToLatLng([0, 0])), b = squareAt(map.containerPointToLatLng(map.getSize()));
    const widest = Math.max(String(shownX(0)).length, String(shownX(meta.width - 1)).length);
    ruler($('ruler-top'), Math.max(0, a.x), Math.min(meta.width - 1, b.x), s.zerox, stepFor(7 * widest + 12),
      (x) => shownX(x), (x) => map.latLngToContainerPoint(centreOf(x, 0)).x, 'left');
    ruler($('ruler-left'), Math.max(0, a.y), Math.min(meta.height - 1, b.y), s.zeroy, stepFor(24),
      (y) => shownY(y), (y) => map.latLngToContainerPoint(centreOf(0, y)).y, 'top');
  }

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
    drawRulers();
    if (lastInfo) showInfo(lastInfo);
    if (lastSearch) showSearch(lastSearch);
    remember();
  }

  function showInfo(sq) {
    const lines = ['Square ' + shown(sq.x, sq.y) + ' ' + meta.systems[system].name];
    lines.push('Terrain: ' + sq.terrain.name + ' (' + sq.terrain.abbr + ')');
    lines.push('Structure: ' + (sq.structureCode === 0 ? 'none' : sq.structure.name + ' (' + sq.structure.abbr + ')'));
    lines.push('Scouted: ' + (sq.scouted ? 'yes' : 'no'));
    if (sq.items.length === 0) lines.push('Items: none');
    for (const it of sq.items) lines.push('Item ' + it.text + ': ' + it.name);
    for (const c of sq.coords) lines.push((c.system || '(none)') + ': (' + c.x + ',' + c.y + ')');
    $('info').textContent = lines.join('\n');
  }

  // Go to a square given in the chosen system: centred and marked.
  const gotoMark = L.layerGroup().addTo(map);
  function goTo(x, y) {
    gotoMark.clearLayers();
    L.rectangle([[-y * unit, x * unit], [-(y + 1) * unit, (x + 1) * unit]],
      { weight: 3, fill: false, interactive: false, className: 'vx-goto' }).addTo(gotoMark);
    map.setView(centreOf(x, y), Math.max(map.getZoom(), meta.zmax - 1));
  }
  $('goto').addEventListener('submit', (e) => {
    e.preventDefault();
    const said = $('goto-said');
    const m = /^\s*(-?\d{1,6})\s*(?:,\s*|\s+)(-?\d{1,6})\s*$/.exec($('goto-at').value);
    if (!m) {
      said.textContent = 'Give a square as x y or x,y: two whole numbers';
      return;
    }
    const s = meta.systems[system], sx = Number(m[1]), sy = Number(m[2]);
    const x = sx + s.zerox, y = sy * s.ydir + s.zeroy;
    if (!inside({ x, y })) {
      said.textContent = '(' + sx + ',' + sy + ') is outside the map, which runs from ' + shown(0, 0) + ' to ' +
        shown(meta.width - 1, meta.height - 1) + ' in ' + (s.name || 'these coordinates');
      return;
    }
    said.textContent = '';
    goTo(x, y);
  });

  // A search rings the matches of its first answer (up to 1000) and lists
  // them LIST_STEP at a time, "20 of 27", More asking for the rest.
  const marks = L.layerGroup().addTo(map);
  let found = [], listed = LIST_STEP;
  function showList() {
    const list = $('results');
    list.textContent = '';
    for (const [x, y] of found.slice(0, listed)) {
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
    const total = lastSearch && !lastSearch.error ? lastSearch.total : 0;
    $('listed').hidden = total <= LIST_STEP;
    $('listed-count').textContent = Math.min(listed, total) + ' of ' + total;
    $('more').hidden = listed >= total;
  }
  function showSearch(r) {
    marks.clearLayers();
    $('results').textContent = '';
    $('listed').hidden = true;
    $('target').textContent = r.name || '';
    if (r.error) {
      $('total').textContent = r.error + ': ' + r.target;
      return;
    }
    $('total').textContent = 'Total: ' + r.total +
      (r.total > r.matches.length ? ' (the first ' + r.matches.length + ' marked)' : '');
    for (const [x, y] of r.matches) {
      L.circleMarker(centreOf(x, y), { radius: 7, weight: 2, fill: false, className: 'vx-mark' }).addTo(marks);
    }
    showList();
  }
  async function more() {
    listed += LIST_STEP;
    while (lastSearch && found.length < Math.min(listed, lastSearch.total)) {
      const r = await ask('/api/search?q=' + encodeURIComponent(query) + '&from=' + found.length);
      if (!r.ok) break;
      const next = await r.json();
      if (next.error || next.matches.length === 0) break;
      found = found.concat(next.matches);
    }
    showList();
  }
  // `keep`: the same target asked again after a change, its list as long as it was.
  async function search(q, keep = false) {
    query = q;
    $('search').value = q;
    if (!keep) listed = LIST_STEP;
    if (!q) {
      lastSearch = null;
      found = [];
      marks.clearLayers();
      $('results').textContent = $('target').textContent = $('total').textContent = '';
      $('listed').hidden = true;
      return;
    }
    const r = await ask('/api/search?q=' + encodeURIComponent(q));
    if (!r.ok || q !== query) return;
    lastSearch = await r.json();
    found = lastSearch.matches || [];
    showSearch(lastSearch);
    if (keep && found.length < Math.min(listed, lastSearch.total || 0)) {
      listed -= LIST_STEP;
      more();
    }
  }

  // The clicked square: ringed, and what it holds in the panel.
  const clickedMark = L.layerGroup().addTo(map);
  async function showSquare(sq) {
    clicked = sq;
    clickedMark.clearLayers();
    if (!sq) {
      lastInfo = null;
      $('info').textContent = 'Click a square to see what it holds.';
      return;
    }
    L.rectangle([[-sq.y * unit, sq.x * unit], [-(sq.y + 1) * unit, (sq.x + 1) * unit]],
      { weight: 3, fill: false, interactive: false, className: 'vx-clicked' }).addTo(clickedMark);
    const r = await ask('/api/square?x=' + sq.x + '&y=' + sq.y);
    if (!r.ok || clicked !== sq) return;
    lastInfo = await r.json();
    showInfo(lastInfo);
    document.dispatchEvent(new CustomEvent('vexmoor:square', { detail: lastInfo }));
  }

  // The view as the server draws it, with the rings of the last search: a
  // view address at every moment, so that it also serves a copied link.
  function updateDownload() {
    const z = map.getZoom(), p = squarePixels(z);
    const full = (n) => (p >= 1 ? n * p : Math.ceil(n * p));
    const b = map.getPixelBounds(), fw = full(meta.width), fh = full(meta.height);
    const x = clamp(Math.floor(b.min.x), 0, fw - 1), y = clamp(Math.floor(b.min.y), 0, fh - 1);
    const w = clamp(Math.min(fw, Math.ceil(b.max.x)) - x, 1, 4096);
    const h = clamp(Math.min(fh, Math.ceil(b.max.y)) - y, 1, 4096);
    $('download').href = '/view.png?z=' + z + '&x=' + x + '&y=' + y + '&w=' + w + '&h=' + h +
      (query ? '&q=' + encodeURIComponent(query) : '') + (colors === 'map' ? '&colors=map' : '') + viewQuery();
  }

  // The address holds the view: #z=Z&x=X&y=Y&k=K[&q=TARGET][&c=map]
  // [&view=players][&s=SX,SY], the centre square in system K (from 1) of
  // setup.txt, the search, the map colours, the players' map and the clicked
  // square (in system K).
  function fragment() {
    const c = centre();
    const p = new URLSearchParams({ z: map.getZoom(), x: shownX(c.x), y: shownY(c.y), k: system + 1 });
    if (query) p.set('q', query);
    if (colors === 'map') p.set('c', 'map');
    if (view === 'players' && !playersOnly) p.set('view', 'players');
    if (clicked) p.set('s', shownX(clicked.x) + ',' + shownY(clicked.y));
    return '#' + p.toString();
  }
  // Applies an address's view; false when it holds none. The first address
  // of the page without colours keeps the colours remembered.
  function applyFragment(first = false) {
    const p = new URLSearchParams(location.hash.slice(1));
    const num = (key) => (INT.test(p.get(key) || '') ? Number(p.get(key)) : null);
    const k = num('k');
    if (k !== null && k >= 1 && k <= meta.systems.length && k - 1 !== system) {
      system = k - 1;
      showSystem();
      showPointer();
      if (lastInfo) showInfo(lastInfo);
    }
    if (!first || p.has('c')) setColors(p.get('c') === 'map' ? 'map' : 'screen');
    const wanted = playersOnly || p.get('view') === 'players' ? 'players' : 'whole';
    const q = (p.get('q') || '').slice(0, 100);
    if (wanted !== view) setView(wanted, q);
    else if (q !== query) search(q);
    else if (lastSearch) showSearch(lastSearch);
    const s = meta.systems[system];
    const at = /^(-?\d{1,6}),(-?\d{1,6})$/.exec(p.get('s') || '');
    const sq = at ? { x: Number(at[1]) + s.zerox, y: Number(at[2]) * s.ydir + s.zeroy } : null;
    if (!sq || !inside(sq)) {
      if (clicked) showSquare(null);
    } else if (!clicked || clicked.x !== sq.x || clicked.y !== sq.y) {
      showSquare(sq);
    }
    const z = num('z'), sx = num('x'), sy = num('y');
    if (z === null || sx === null || sy === null) return false;
    const x = sx + s.zerox, y = sy * s.ydir + s.zeroy;
    if (!inside({ x, y })) return false;
    keepNear(clamp(z, 0, meta.zmax));
    map.setView(centreOf(x, y), clamp(z, 0, meta.zmax), { animate: false });
    drawRulers();
    return true;
  }
  // A view the user stays on becomes a new step of the history, not every
  // frame of the way there.
  let settle = null;
  function remember() {
    updateDownload();
    clearTimeout(settle);
    settle = setTimeout(() => {
      const f = fragment();
      if (f !== location.hash) history.pushState(null, '', f);
    }, SETTLE_MS);
  }

  // The first view: the whole map, as large as it fits beside the controls
  // over the map's corners (the legend too, when it is open) and below the
  // line of an unfinished merge, or below them all; no square under any.
  function firstView() {
    const box = map.getContainer().getBoundingClientRect(), gap = 8;
    const rects = (side) => [...document.querySelectorAll('.leaflet-' + side + ' .leaflet-control')]
      .map((c) => c.getBoundingClientRect()).filter((r) => r.width > 0);
    const left = rects('left'), right = rects('right');
    const top = $('unfinished').hidden ? box.top : $('unfinished').getBoundingClientRect().bottom;
    const beside = {
      paddingTopLeft: L.point(Math.max(0, ...left.map((r) => r.right - box.left)) + gap, top - box.top + gap),
      paddingBottomRight: L.point(box.right - Math.min(box.right, ...right.map((r) => r.left)) + gap, gap),
    };
    const below = {
      paddingTopLeft: L.point(gap, Math.max(top, ...left.concat(right).map((r) => r.bottom)) - box.top + gap),
      paddingBottomRight: L.point(gap, gap),
    };
    const fits = (p) => map.getBoundsZoom(bounds, false, p.paddingTopLeft.add(p.paddingBottomRight));
    const best = fits(below) > fits(beside) ? below : beside;
    keepNear(fits(best));
    map.fitBounds(bounds, Object.assign(best, { animate: false }));
  }

  await showLegend();
  if (!applyFragment(true)) firstView();
  history.replaceState(null, '', fragment());
  showSystem();
  $('colors').checked = colors === 'map';
  $('players-switch').title = playersOnly ? 'This address shows the players\' map only' : '';
  drawRulers();
  updateDownload();

  map.on('move zoomend resize', drawRulers);
  map.on('zoomend resize', () => keepNear());
  map.on('resize', updateDownload);
  map.on('moveend', remember);
  // Back or forward: that step's view, which settles its own step (the
  // address as the view came out) rather than adding one.
  window.addEventListener('popstate', () => {
    if (!applyFragment()) drawRulers();
    clearTimeout(settle);
    updateDownload();
    if (fragment() !== location.hash) history.replaceState(null, '', fragment());
  });
  map.on('mousemove', (e) => { lastSquare = squareAt(e.latlng); showPointer(); });
  map.on('click', (e) => {
    const sq = squareAt(e.latlng);
    if (!inside(sq)) return;
    showSquare(sq);
    remember();
  });
  $('system').addEventListener('click', nextSystem);
  document.addEventListener('keydown', (e) => {
    if ((e.key === 'k' || e.key === 'K') && e.target.tagName !== 'INPUT') nextSystem();
  });
  $('find').addEventListener('submit', async (e) => {
    e.preventDefault();
    const q = $('search').value.trim();
    if (!q) return;
    await search(q);
    remember();
  });
  $('more').addEventListener('click', more);

  function setColors(c) {
    if (c === colors) return;
    colors = c;
    $('colors').checked = colors === 'map';
    keep('colors', colors);
    tiles.options.colors = colors;
    tiles.redraw();
    updateDownload();
    showLegend();
  }
  $('colors').addEventListener('change', () => {
    setColors($('colors').checked ? 'map' : 'screen');
    remember();
  });

  // The players' map or the whole one: its own version, tiles, legend,
  // search and square, and a new wait for its news.
  async function setView(v, q = query) {
    view = v;
    $('players').checked = view === 'players';
    const m = await (await ask('/api/map')).json();
    if (view !== v) return;
    version = m.version;
    showUnfinished(m.unfinished);
    tiles.options.v = version;
    tiles.options.shown = viewQuery();
    tiles.redraw();
    updateDownload();
    showLegend();
    search(q, q === query);
    if (clicked) showSquare(clicked);
    if (waiting) waiting.abort();
    document.dispatchEvent(new CustomEvent('vexmoor:view', { detail: view }));
  }
  $('players').checked = view === 'players';
  $('players').disabled = playersOnly;
  $('players').addEventListener('change', async () => {
    await setView($('players').checked ? 'players' : 'whole');
    remember();
  });

  // Changes of the file come as answers to a wait for news: the tiles over
  // the changed squares are fetched again, the clicked square and the
  // search follow.
  const touches = (rects, x0, y0, x1, y1) => rects.some(([a, b, e, f]) => a < x1 && e > x0 && b < y1 && f > y0);
  async function take(c) {
    showUnfinished(c.unfinished);
    if (c.version === version) return;
    if (c.all) {
      const m = await (await ask('/api/map')).json();
      if (m.width !== meta.width || m.height !== meta.height) return location.reload();
      version = c.version;
      tiles.options.v = version;
      tiles.redraw();
    } else {
      version = c.version;
      tiles.options.v = version;
      for (const key in tiles._tiles) {
        const t = tiles._tiles[key], k = t.coords, side = meta.tile / squarePixels(k.z);
        if (touches(c.rects, k.x * side, k.y * side, (k.x + 1) * side, (k.y + 1) * side)) t.el.src = tiles.getTileUrl(k);
      }
    }
    if (legendOpen) showLegend();
    if (clicked && (c.all || touches(c.rects, clicked.x, clicked.y, clicked.x + 1, clicked.y + 1))) showSquare(clicked);
    if (query) search(query, true);
    document.dispatchEvent(new CustomEvent('vexmoor:changes', { detail: c }));
  }
  async function follow() {
    for (;;) {
      waiting = new AbortController();
      const asked = view;
      try {
        const r = await fetch('/api/changes?since=' + version + '&wait=' + WAIT_S + '&unfinished=' +
          (unfinishedShown ? 1 : 0) + viewQuery(), { signal: waiting.signal });
        if (r.status === 401) {
          showUnfinished(await r.text());  // the server was started again with other tokens
          return;
        }
        if (!r.ok) throw new Error(r.statusText);
        const c = await r.json();
        if (asked === view) await take(c);
      } catch (err) {
        // the view changed (ask again at once), or the server may be restarting
        if (!waiting.signal.aborted) await new Promise((done) => setTimeout(done, RETRY_MS));
      }
    }
  }
  follow();

  // For the page's other scripts: the map, its state, and the edits' POST,
  // which carries the editing token in its header.
  window.vexmoor = {
    map, tiles, meta, access, centreOf, centre, squareAt, inside, shown,
    version: () => version, view: () => view, clicked: () => clicked,
    showSquare,
    post: (path, body) => fetch(path, {
      method: 'POST',
      headers: { 'Authorization': 'Bearer ' + (access.token || ''), 'Content-Type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
    }),
  };
  // A server that lets this page edit sends the page's editing half too.
  if (meta.edit && !playersOnly) {
    const s = document.createElement('script');
    s.src = '/edit.js';
    document.body.appendChild(s);
  }
})();
