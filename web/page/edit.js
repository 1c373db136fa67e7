'use strict';
// The page's editing half, sent by a server started with --edit: a click
// opens the square's fields, Save writes them (or asks, when another program
// changed the square since); the terminal editors' windows and unsaved
// squares, and the other pages' marks, are drawn with their users' names.
(async function () {
  const vx = window.vexmoor;
  const map = vx.map, meta = vx.meta;
  const $ = (id) => document.getElementById(id);
  const unit = meta.squarePx / 2 ** meta.zmax;
  const WHO_MS = 1000;   // the others are asked for this often
  const HERE_MS = 5000;  // and told that this page is still open
  const EVENTS_SHOWN = 20;

  const recall = (store, key) => { try { return store.getItem('vexmoor.' + key); } catch (e) { return null; } };
  const keep = (store, key, value) => { try { store.setItem('vexmoor.' + key, value); } catch (e) { /* not kept */ } };
  // This tab's name for itself, kept over a reload; the user's, kept for good.
  let page = recall(sessionStorage, 'page');
  if (!/^[A-Za-z0-9_-]{8,64}$/.test(page || '')) {
    page = Array.from(crypto.getRandomValues(new Uint8Array(12)), (b) => b.toString(16).padStart(2, '0')).join('');
    keep(sessionStorage, 'page', page);
  }
  let user = recall(localStorage, 'user') || '';

  const css = document.createElement('link');
  css.rel = 'stylesheet';
  css.href = '/edit.css';
  document.head.appendChild(css);

  function el(tag, props, ...children) {
    const e = document.createElement(tag);
    Object.assign(e, props || {});
    e.append(...children);
    return e;
  }
  const names = await (await fetch('/api/edit/names')).json();
  const option = (value, text) => el('option', { value: String(value), textContent: text });
  const items = el('datalist', { id: 'edit-items' },
    ...names.items.map((i) => el('option', { value: i.text, label: i.name })));
  const itemInputs = [1, 2, 3].map((n) => el('input', {
    id: 'edit-item' + n, type: 'text', autocomplete: 'off', spellcheck: false,
  }));
  const form = el('form', { id: 'edit-square', hidden: true },
    el('h2', { id: 'edit-at' }),
    el('label', {}, 'Terrain ', el('select', { id: 'edit-terrain' })),
    el('label', {}, 'Structure ', el('select', { id: 'edit-structure' })),
    el('label', {}, el('input', { id: 'edit-scouted', type: 'checkbox' }), ' Scouted'),
    ...itemInputs.map((i, k) => el('label', {}, 'Item ' + (k + 1) + ' ', i)),
    items,
    el('div', { className: 'edit-buttons' },
      el('button', { id: 'edit-save', type: 'submit', textContent: 'Save' }),
      el('button', { id: 'edit-close', type: 'button', textContent: 'Close' })),
    el('div', { className: 'edit-row' }, el('select', { id: 'edit-flood-terrain' }),
      el('button', { id: 'edit-flood', type: 'button', textContent: 'Flood fill from here' })),
    el('div', { id: 'edit-paste', hidden: true },
      el('div', { id: 'edit-paste-what' }),
      el('div', { className: 'edit-row' },
        ...['terrain', 'structure', 'scouted', 'items'].map((f) => el('label', {},
          el('input', { id: 'edit-paste-' + f, type: 'checkbox', checked: true }), ' ' + f))),
      el('div', { className: 'edit-buttons' },
        el('button', { id: 'edit-paste-replace', type: 'button', textContent: 'Paste' }),
        el('button', { id: 'edit-paste-merge', type: 'button', textContent: 'Paste merged' }))));
  const choice = (id) => el('select', { id });
  const block = el('div', { id: 'edit-block', hidden: true },
    el('h2', { id: 'edit-block-at' }),
    el('div', { className: 'edit-row' }, choice('edit-block-terrain'),
      el('button', { id: 'edit-fill-terrain', type: 'button', textContent: 'Fill terrain' })),
    el('div', { className: 'edit-row' }, choice('edit-block-structure'),
      el('button', { id: 'edit-fill-structure', type: 'button', textContent: 'Fill structure' })),
    el('div', { className: 'edit-buttons' },
      el('button', { id: 'edit-set-scouted', type: 'button', textContent: 'Scouted' }),
      el('button', { id: 'edit-clear-scouted', type: 'button', textContent: 'Not scouted' }),
      el('button', { id: 'edit-empty-items', type: 'button', textContent: 'No items' })),
    el('div', { className: 'edit-row' }, 'Replace ',
      el('select', { id: 'edit-replace-kind' }, option('terrain', 'terrain'), option('structure', 'structure'),
        option('item', 'item'))),
    el('div', { className: 'edit-row' }, choice('edit-replace-from'),
      el('input', { id: 'edit-replace-from-item', type: 'text', hidden: true }), ' by ',
      choice('edit-replace-by'), el('input', { id: 'edit-replace-by-item', type: 'text', hidden: true })),
    el('div', { className: 'edit-buttons' },
      el('button', { id: 'edit-replace', type: 'button', textContent: 'Replace' }),
      el('button', { id: 'edit-copy', type: 'button', textContent: 'Copy' }),
      el('button', { id: 'edit-cut', type: 'button', textContent: 'Cut' }),
      el('button', { id: 'edit-unmark', type: 'button', textContent: 'Unmark' })));
  const section = el('section', { id: 'edit' },
    el('form', { id: 'edit-name' },
      el('label', { htmlFor: 'edit-user', textContent: 'Your name, shown to the others who edit this map' }),
      el('div', { className: 'edit-row' },
        el('input', { id: 'edit-user', type: 'text', maxLength: 40, autocomplete: 'nickname' }),
        el('button', { type: 'submit', textContent: 'OK' }))),
    el('div', { id: 'edit-me' }),
    el('div', { className: 'edit-buttons' },
      el('button', { id: 'edit-undo', type: 'button', textContent: 'Undo', title: 'Undo your last edit (Ctrl-Z)' }),
      el('button', { id: 'edit-redo', type: 'button', textContent: 'Redo', title: 'Redo what you undid (Ctrl-Y)' })),
    el('p', { className: 'edit-hint', textContent: 'Click a square to edit it; Shift and drag to mark a block.' }),
    el('div', { id: 'edit-said', role: 'status' }),
    el('div', { id: 'edit-conflict', hidden: true }),
    el('div', { id: 'edit-notes' }),
    form,
    block,
    el('h2', { textContent: 'Editing now' }),
    el('ul', { id: 'edit-who' }),
    el('h2', { textContent: 'Events' }),
    el('ul', { id: 'edit-events' }));
  $('info').after(section);
  for (const id of ['edit-item1', 'edit-item2', 'edit-item3', 'edit-replace-from-item', 'edit-replace-by-item'])
    $(id).setAttribute('list', 'edit-items');

  const terrainName = (code) => {
    const t = names.terrains[code];
    return t ? t.name + ' (' + t.abbr + ')' : 'terrain ' + code;
  };
  const structureName = (code) => {
    const b = names.structures[code];
    return code === 0 ? 'none' : b ? b.name + ' (' + b.abbr + ')' : 'structure ' + code;
  };
  // The choices of a select: the table's, and the square's own code when it lies past them.
  function fill(select, list, code, name) {
    select.textContent = '';
    list.forEach((e) => select.appendChild(option(e.code, name(e.code))));
    if (!list.some((e) => e.code === code)) select.appendChild(option(code, name(code)));
    select.value = String(code);
  }

  function showName() {
    $('edit-name').hidden = user !== '';
    $('edit-me').textContent = user ? 'Editing as ' + user + '. ' : '';
    if (user) {
      const change = el('a', { href: '#', textContent: 'Change the name' });
      change.addEventListener('click', (e) => {
        e.preventDefault();
        $('edit-user').value = user;
        $('edit-name').hidden = false;
      });
      $('edit-me').appendChild(change);
    }
  }
  $('edit-name').addEventListener('submit', (e) => {
    e.preventDefault();
    const name = $('edit-user').value.trim();
    if (!name) return;
    user = name;
    keep(localStorage, 'user', user);
    showName();
    here();
  });
  showName();

  const said = (text) => { $('edit-said').textContent = text; };

  // A change asked of the server: the page's POST, which carries the
  // editing token; what it changes goes in the query.
  function post(path, params) {
    return vx.post(path + '?' + new URLSearchParams(Object.assign({ page, user }, params)).toString());
  }
  async function failed(r) {
    said(r.status === 409 ? '' : (await r.text()).trim());
  }

  // The square open in the form, as the server showed it.
  let open = null;
  let marked = null;  // [x, y, w, h] the others see
  function showFields(sq) {
    open = sq;
    $('edit-at').textContent = 'Square ' + vx.shown(sq.x, sq.y);
    fill($('edit-terrain'), names.terrains, sq.terrain, terrainName);
    fill($('edit-structure'), names.structures, sq.structure, structureName);
    $('edit-scouted').checked = sq.scouted;
    itemInputs.forEach((input, k) => { input.value = sq.items[k]; });
    $('edit-notes').textContent = (sq.notes || []).join('\n');
    $('edit-paste').hidden = !buffer;
    form.hidden = false;
    drawMine();
  }
  function chosen() {
    return {
      terrain: $('edit-terrain').value, structure: $('edit-structure').value,
      scouted: $('edit-scouted').checked ? 1 : 0,
      item1: itemInputs[0].value.trim(), item2: itemInputs[1].value.trim(), item3: itemInputs[2].value.trim(),
    };
  }
  async function openSquare(x, y) {
    const r = await fetch('/api/edit/square?x=' + x + '&y=' + y);
    if (!r.ok) return failed(r);
    $('edit-conflict').hidden = true;
    said('');
    showFields(Object.assign(await r.json(), { x, y }));
    if (!area) {
      marked = [x, y, 1, 1];
      here();
    }
  }

  // The value of a square in words, field by field, for the two sides of a conflict.
  const fieldsText = (f) => [terrainName(f.terrain), 'structure ' + structureName(f.structure),
    f.scouted ? 'scouted' : 'not scouted', 'items ' + (f.items.filter((i) => i).join(', ') || 'none')];
  function askWhich(c, want) {
    const box = $('edit-conflict');
    box.textContent = '';
    box.appendChild(el('p', {
      textContent: 'Another program changed ' + vx.shown(c.x, c.y) + ' since this page showed it. Which value stays?',
    }));
    const table = el('table', {}, el('tr', {}, el('th'), el('th', { textContent: 'yours' }),
      el('th', { textContent: 'theirs' })));
    const mine = fieldsText(c.mine), theirs = fieldsText(c.theirs);
    ['Terrain', 'Structure', 'Scouted', 'Items'].forEach((name, k) => {
      table.appendChild(el('tr', { className: mine[k] === theirs[k] ? '' : 'differs' }, el('th', { textContent: name }),
        el('td', { textContent: mine[k] }), el('td', { textContent: theirs[k] })));
    });
    const keepMine = el('button', { id: 'edit-keep-mine', type: 'button', textContent: 'Keep mine' });
    const keepTheirs = el('button', { id: 'edit-keep-theirs', type: 'button', textContent: 'Keep theirs' });
    keepMine.addEventListener('click', () => {
      box.hidden = true;
      save({ x: c.x, y: c.y, raw: c.theirs.raw }, want);
    });
    keepTheirs.addEventListener('click', () => {
      box.hidden = true;
      showFields(Object.assign({}, c.theirs, { x: c.x, y: c.y, notes: [] }));
      said('Kept the other program\u2019s value of ' + vx.shown(c.x, c.y));
    });
    box.append(table, el('div', { className: 'edit-buttons' }, keepMine, keepTheirs));
    box.hidden = false;
  }

  // Saves `want` over the value `shown` showed; the answer comes once the square is on the disk.
  async function save(shown, want) {
    said('Saving\u2026');
    const r = await post('/api/edit/square', Object.assign({ x: shown.x, y: shown.y, was: shown.raw }, want));
    if (r.status === 409) {
      said('');
      return askWhich(await r.json(), want);
    }
    if (!r.ok) return failed(r);
    const now = await r.json();
    showFields(Object.assign(now, { notes: [] }));
    said('Saved ' + vx.shown(now.x, now.y));
  }
  form.addEventListener('submit', (e) => {
    e.preventDefault();
    if (open) save(open, chosen());
  });
  $('edit-close').addEventListener('click', () => {
    form.hidden = true;
    $('edit-conflict').hidden = true;
    open = null;
    marked = area;
    drawMine();
    here();
  });

  map.on('click', (e) => {
    const sq = vx.squareAt(e.latlng);
    if (!vx.inside(sq) || e.originalEvent.shiftKey) return;
    if (!user) {
      said('Give your name first: the others see it beside your work');
      return;
    }
    openSquare(sq.x, sq.y);
  });

  // A block: Shift and a drag mark it (Leaflet's own Shift-drag zoom gives
  // way); its operations act on it on the server, as the terminal editor's do.
  const mine = L.layerGroup().addTo(map);
  const unitBox = (x, y, w, h) => [[-y * unit, x * unit], [-(y + h) * unit, (x + w) * unit]];
  let area = null;  // [x, y, w, h]
  let buffer = null;  // [w, h] of what this page copied
  const clampSq = (sq) => ({ x: Math.min(Math.max(sq.x, 0), meta.width - 1),
    y: Math.min(Math.max(sq.y, 0), meta.height - 1) });
  function drawMine() {
    mine.clearLayers();
    if (area) L.rectangle(unitBox(...area), { className: 'vx-block', weight: 3, fill: false, interactive: false }).addTo(mine);
    if (open && buffer && !$('edit-paste').hidden) {
      L.rectangle(unitBox(open.x, open.y, Math.min(buffer[0], meta.width - open.x),
        Math.min(buffer[1], meta.height - open.y)), { className: 'vx-paste', weight: 2, fill: false,
        interactive: false }).addTo(mine);
    }
  }
  function markBlock(a, b) {
    area = [Math.min(a.x, b.x), Math.min(a.y, b.y), Math.abs(a.x - b.x) + 1, Math.abs(a.y - b.y) + 1];
    $('edit-block-at').textContent = 'Block ' + vx.shown(area[0], area[1]) + ' to ' +
      vx.shown(area[0] + area[2] - 1, area[1] + area[3] - 1) + ': ' + area[2] + ' x ' + area[3] + ' squares';
    block.hidden = false;
    drawMine();
  }
  function unmark() {
    area = null;
    block.hidden = true;
    marked = open ? [open.x, open.y, 1, 1] : null;
    drawMine();
    here();
  }
  let dragFrom = null;
  map.boxZoom.disable();
  map.on('mousedown', (e) => {
    if (!e.originalEvent.shiftKey || !user) return;
    const sq = vx.squareAt(e.latlng);
    if (!vx.inside(sq)) return;
    map.dragging.disable();
    dragFrom = sq;
    markBlock(sq, sq);
  });
  map.on('mousemove', (e) => { if (dragFrom) markBlock(dragFrom, clampSq(vx.squareAt(e.latlng))); });
  map.on('mouseup', (e) => {
    if (!dragFrom) return;
    markBlock(dragFrom, clampSq(vx.squareAt(e.latlng)));
    dragFrom = null;
    map.dragging.enable();
    marked = area;
    here();
  });
  $('edit-unmark').addEventListener('click', unmark);

  // Choices of the block's rows.
  fill($('edit-block-terrain'), names.terrains, 0, terrainName);
  fill($('edit-block-structure'), names.structures, 0, structureName);
  fill($('edit-flood-terrain'), names.terrains, 0, terrainName);
  function replaceChoices() {
    const kind = $('edit-replace-kind').value, items = kind === 'item';
    for (const side of ['from', 'by']) {
      $('edit-replace-' + side).hidden = items;
      $('edit-replace-' + side + '-item').hidden = !items;
      if (!items) {
        fill($('edit-replace-' + side), kind === 'terrain' ? names.terrains : names.structures, 0,
          kind === 'terrain' ? terrainName : structureName);
      }
    }
  }
  $('edit-replace-kind').addEventListener('change', replaceChoices);
  replaceChoices();

  // An operation done on the server; its line once it is on the disk.
  async function act(path, params) {
    said('Working…');
    const r = await post(path, params);
    if (!r.ok) return failed(r);
    const a = await r.json();
    said(a.line);
    if (a.copied) {
      buffer = a.copied;
      $('edit-paste-what').textContent = 'Copied ' + buffer[0] + ' x ' + buffer[1] + ' squares: paste them with ' +
        'their top left corner here';
      $('edit-paste').hidden = !open;
    }
    if (open) openSquare(open.x, open.y);
    drawMine();
  }
  const onBlock = (op, extra) => () => {
    if (area) act('/api/edit/block', Object.assign({ op, x: area[0], y: area[1], w: area[2], h: area[3] }, extra));
  };
  $('edit-fill-terrain').addEventListener('click', (e) => onBlock('fill_terrain',
    { code: $('edit-block-terrain').value })(e));
  $('edit-fill-structure').addEventListener('click', (e) => onBlock('fill_structure',
    { code: $('edit-block-structure').value })(e));
  $('edit-set-scouted').addEventListener('click', onBlock('set_scouted'));
  $('edit-clear-scouted').addEventListener('click', onBlock('clear_scouted'));
  $('edit-empty-items').addEventListener('click', onBlock('empty_items'));
  $('edit-replace').addEventListener('click', (e) => {
    const kind = $('edit-replace-kind').value, items = kind === 'item';
    const value = (side) => (items ? $('edit-replace-' + side + '-item').value.trim() : $('edit-replace-' + side).value);
    onBlock('replace_' + kind, { code: value('from'), by: value('by') })(e);
  });
  $('edit-copy').addEventListener('click', onBlock('copy'));
  $('edit-cut').addEventListener('click', onBlock('cut'));
  $('edit-flood').addEventListener('click', () => {
    if (open) act('/api/edit/block', { op: 'flood', x: open.x, y: open.y, w: 1, h: 1, code: $('edit-flood-terrain').value });
  });
  const pasteFields = () => ['terrain', 'structure', 'scouted', 'items']
    .filter((f) => $('edit-paste-' + f).checked).join(',');
  for (const [id, op] of [['edit-paste-replace', 'paste'], ['edit-paste-merge', 'merge_paste']]) {
    $(id).addEventListener('click', () => {
      if (open && buffer) act('/api/edit/block', { op, x: open.x, y: open.y, fields: pasteFields() });
    });
  }
  $('edit-undo').addEventListener('click', () => act('/api/edit/undo', {}));
  $('edit-redo').addEventListener('click', () => act('/api/edit/redo', {}));
  document.addEventListener('keydown', (e) => {
    if (!e.ctrlKey || ['INPUT', 'SELECT'].includes(e.target.tagName)) return;
    if (e.key === 'z' || e.key === 'y') {
      e.preventDefault();
      $(e.key === 'z' ? 'edit-undo' : 'edit-redo').click();
    }
  });

  // This page is open, and marks what it works on.
  function here() {
    if (!user) return;
    const at = marked ? { x: marked[0], y: marked[1], w: marked[2], h: marked[3] } : {};
    post('/api/edit/here', at).catch(() => { /* told again in a moment */ });
  }
  setInterval(here, HERE_MS);
  here();

  // The others: each terminal editor's window and unsaved squares, each
  // page's mark, drawn with the user's name and listed; this page's events.
  const others = L.layerGroup().addTo(map);
  const box = (x, y, w, h) => [[-y * unit, x * unit], [-(y + h) * unit, (x + w) * unit]];
  // A user's name over the top edge of what they work on.
  const label = (x, y, w, text) => L.tooltip({ permanent: true, direction: 'top', className: 'vx-who-label' })
    .setLatLng(L.latLng(-y * unit, (x + w / 2) * unit)).setContent(text).addTo(others);
  let lastEvent = 0;
  async function who() {
    let w;
    try {
      const r = await fetch('/api/edit/who?page=' + page + '&events=' + lastEvent);
      if (!r.ok) return;
      w = await r.json();
    } catch (err) {
      return;  // the server may be restarting
    }
    others.clearLayers();
    const list = $('edit-who');
    list.textContent = '';
    for (const e of w.editors) {
      let where = 'terminal editor';
      if (e.window) {
        const [x, y, cw, ch] = e.window;
        L.rectangle(box(x, y, cw, ch), { className: 'vx-editor', weight: 2, fill: false, interactive: false })
          .addTo(others);
        label(x, y, cw, e.user + ' (editor)');
        where += ' at ' + vx.shown(x, y);
      }
      for (const [x, y, abbr] of e.unsaved) {
        L.rectangle(box(x, y, 1, 1), { className: 'vx-unsaved', weight: 1 })
          .bindTooltip('unsaved ' + abbr + ' (' + e.user + ')').addTo(others);
      }
      if (e.unsaved.length) where += ', ' + e.unsaved.length + ' unsaved';
      list.appendChild(el('li', { textContent: e.user + ': ' + where }));
    }
    for (const p of w.pages) {
      let where = 'browser';
      if (p.area) {
        const [x, y, pw, ph] = p.area;
        L.rectangle(box(x, y, pw, ph), { className: 'vx-page', weight: 2, fill: false, interactive: false })
          .addTo(others);
        label(x, y, pw, p.user);
        where += ' at ' + vx.shown(x, y) + (pw * ph > 1 ? ', ' + pw + ' x ' + ph + ' squares' : '');
      }
      list.appendChild(el('li', { textContent: p.user + ': ' + where }));
    }
    if (!list.children.length) list.appendChild(el('li', { textContent: 'nobody else' }));
    for (const e of w.events) {
      lastEvent = Math.max(lastEvent, e.id);
      $('edit-events').prepend(el('li', { textContent: e.line }));
    }
    while ($('edit-events').children.length > EVENTS_SHOWN) $('edit-events').lastChild.remove();
  }
  setInterval(who, WHO_MS);
  who();

  vx.edit = { openSquare, page: () => page };
})();
