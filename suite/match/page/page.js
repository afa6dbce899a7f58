// match.html: the pairs of the match report as cards to review and decide on.
//
// The data (the script element "tivmor-data", written by match) is JSON:
//   identity     the two databases' identity: the decisions are kept under it
//   settings     {threshold, probable, relational}
//   databases    [{number, persons, families, sources: [[file, persons, families]]}]
//   summary      {matched, conflicting, probable, only1, only2}, as in the report
//   histogram    {from, width, counts}: pairs by score in bins of width from
//                `from`, the last bin holding 100 alone
//   fields       names of the bits of agrees and conflicts
//   roles        names of the roles of relatives
//   fold         how the matcher folds each letter beyond ASCII of the names
//   places       the places of the persons' lines, each once; [0] is none
//   persons1/2   rows [id, xref, source, name, folded name, sex, birth,
//                birth place, death, death place, life dates, relatives]:
//                birth and death are the label and the date of a line
//                ("b. 12 MAR 1842", "b." when it has only a place, "" when
//                there is no line), the places numbers in places; the life
//                dates are 0 where they are the dates of the two lines
//                joined by ", "; relatives are groups of four numbers: role,
//                row, the row on the other side it is joined to as a matched
//                pair (-1: none), the id its matched counterpart has on the
//                other side where it is not linked (0: none)
//   decided      rows of the decisions.csv match read [decision, file1, xref1,
//                file2, xref2, note, line]: the page starts from them where
//                the browser holds no decision of its own on the pair
//   pairs        rows [row in persons1, row in persons2, score, matched 1 or
//                probable 0, agrees, conflicts, the line of decisions.csv
//                that decided it the same or 0], in the report's order
//
// Everything from a database is put on the page with textContent or as an
// attribute value, never as markup.
'use strict';

(function () {
  const data = JSON.parse(document.getElementById('tivmor-data').textContent);
  const SVG_NS = 'http://www.w3.org/2000/svg';
  const P_ID = 0, P_XREF = 1, P_SOURCE = 2, P_NAME = 3, P_FOLD = 4, P_SEX = 5, P_BIRTH = 6,
    P_BIRTH_PLACE = 7, P_DEATH = 8, P_DEATH_PLACE = 9, P_LIFE = 10, P_RELATIVES = 11;
  const R_ONE = 0, R_TWO = 1, R_SCORE = 2, R_MATCHED = 3, R_AGREES = 4, R_CONFLICTS = 5,
    R_FILE_LINE = 6;
  const tables = [data.persons1, data.persons2];
  const pairs = data.pairs;
  const PAGE_SIZES = [25, 50, 100, 250];
  const DECISIONS_HEADER = 'decision,file1,xref1,file2,xref2,note';

  // ---- Small helpers ----

  function el(tag, className, text) {
    const e = document.createElement(tag);
    if (className) e.className = className;
    if (text !== undefined && text !== null) e.textContent = text;
    return e;
  }

  function svg(tag, attributes, text) {
    const e = document.createElementNS(SVG_NS, tag);
    for (const name in attributes) e.setAttribute(name, String(attributes[name]));
    if (text !== undefined) e.textContent = text;
    return e;
  }

  function plural(n, one, many) {
    return n + ' ' + (n === 1 ? one : many);
  }

  function person(side, row) {
    return tables[side][row];
  }

  function fileOf(side, p) {
    const source = data.databases[side].sources[p[P_SOURCE]];
    return source ? source[0] : '';
  }

  function nameOf(p) {
    return p[P_NAME] === '' ? '(no name)' : p[P_NAME];
  }

  function idOf(p) {
    return 'I' + p[P_ID];
  }

  // "b. 12 MAR 1842, Salem, Essex" from its head and place (a head without
  // a date is the label alone).
  function lineOf(p, head, place) {
    const h = p[head], where = data.places[p[place]];
    if (!where) return h;
    return h.indexOf(' ') >= 0 ? h + ', ' + where : h + ' ' + where;
  }

  function lifeOf(p) {
    if (p[P_LIFE] !== 0) return p[P_LIFE];
    return [p[P_BIRTH], p[P_DEATH]].filter(function (h) { return h.indexOf(' ') >= 0; }).join(', ');
  }

  function sexText(sex) {
    return sex === 'M' ? 'male' : sex === 'F' ? 'female' : 'unknown';
  }

  function fieldsOf(bits) {
    const out = [];
    for (let i = 0; i < data.fields.length; ++i) if (bits & (1 << i)) out.push(data.fields[i]);
    return out;
  }

  // ---- Decisions ----
  //
  // A decision names the two persons by their files and the files' own
  // xrefs, so that it still means the same after the databases are loaded
  // again. Kept in localStorage under the databases' identity.

  function pairKey(file1, xref1, file2, xref2) {
    return JSON.stringify([file1, xref1, file2, xref2]);
  }

  const keys = pairs.map(function (r) {
    const a = person(0, r[R_ONE]), b = person(1, r[R_TWO]);
    return pairKey(fileOf(0, a), a[P_XREF], fileOf(1, b), b[P_XREF]);
  });
  const pairOfKey = new Map();
  keys.forEach(function (k, i) { pairOfKey.set(k, i); });

  const storageName = 'tivmor-decisions:' + data.identity;
  let storage = null;
  try {
    storage = window.localStorage;
    storage.getItem(storageName);
  } catch (e) {
    storage = null;
  }

  // key -> {decision, file1, xref1, file2, xref2, note}
  let decisions = new Map();
  const undoStack = [];

  function loadDecisions() {
    if (!storage) return;
    let rows = null;
    try {
      rows = JSON.parse(storage.getItem(storageName) || '[]');
    } catch (e) {
      rows = [];
    }
    if (!Array.isArray(rows)) return;
    for (const r of rows) {
      if (!Array.isArray(r) || r.length !== 6 || (r[0] !== 'same' && r[0] !== 'different')) continue;
      decisions.set(pairKey(r[1], r[2], r[3], r[4]),
        { decision: r[0], file1: r[1], xref1: r[2], file2: r[3], xref2: r[4], note: String(r[5]) });
    }
  }

  // The rows of decisions.csv that match read, for the pairs the browser
  // has not decided; says how many it took and on how many the browser's
  // own decision differs (and is kept).
  function startFromFile() {
    let taken = 0, differ = 0;
    for (const r of data.decided) {
      const key = pairKey(r[1], r[2], r[3], r[4]);
      const own = decisions.get(key);
      if (own) {
        if (own.decision !== r[0]) ++differ;
        continue;
      }
      decisions.set(key, { decision: r[0], file1: r[1], xref1: r[2], file2: r[3], xref2: r[4], note: r[5] });
      ++taken;
    }
    if (taken) saveDecisions();
    if (taken || differ)
      showMessage((taken ? 'Started from ' + plural(taken, 'decision', 'decisions') + ' of decisions.csv.' : '')
        + (differ ? (taken ? ' ' : '') + 'On ' + plural(differ, 'pair', 'pairs') + ' this browser decided otherwise than decisions.csv; its own decision is shown.' : ''), false);
  }

  function saveDecisions() {
    if (!storage) return;
    const rows = [];
    for (const d of decisions.values()) rows.push([d.decision, d.file1, d.xref1, d.file2, d.xref2, d.note]);
    try {
      storage.setItem(storageName, JSON.stringify(rows));
    } catch (e) {
      showMessage('The decisions could not be kept in the browser (' + e.name + '); export them before you close the page.', true);
    }
  }

  function decisionOf(index) {
    return decisions.get(keys[index]) || null;
  }

  // Sets the decisions of changes ({key, value}: value a decision or null)
  // and keeps what they replace for undo.
  function change(list, label) {
    const before = list.map(function (c) { return { key: c.key, value: decisions.get(c.key) || null }; });
    for (const c of list) {
      if (c.value) decisions.set(c.key, c.value);
      else decisions.delete(c.key);
    }
    undoStack.push({ changes: before, label: label });
    saveDecisions();
    updateDecidedCount();
  }

  function decide(index, value) {
    const r = pairs[index], a = person(0, r[R_ONE]), b = person(1, r[R_TWO]);
    const old = decisionOf(index);
    const next = value ? {
      decision: value, file1: fileOf(0, a), xref1: a[P_XREF], file2: fileOf(1, b), xref2: b[P_XREF],
      note: old ? old.note : ''
    } : null;
    change([{ key: keys[index], value: next }], nameOf(a) + ' = ' + nameOf(b));
  }

  function undo() {
    const step = undoStack.pop();
    if (!step) {
      showMessage('Nothing to undo.', false);
      return;
    }
    for (const c of step.changes) {
      if (c.value) decisions.set(c.key, c.value);
      else decisions.delete(c.key);
    }
    saveDecisions();
    updateDecidedCount();
    const index = step.changes.length === 1 ? pairOfKey.get(step.changes[0].key) : undefined;
    renderCards(index);
    showMessage('Undone: ' + step.label + '.', false);
  }

  // ---- decisions.csv ----
  //
  // UTF-8, RFC 4180 with CR LF, the header DECISIONS_HEADER, rows sorted by
  // file1, xref1, file2, xref2 (by code point). A field is quoted only when
  // it holds a comma, a quote, CR or LF; one that begins with =, +, -, @,
  // tab or CR gets a ' before it and is quoted, so that no spreadsheet takes
  // it for a formula; a reader takes that ' off again.

  function csvField(text) {
    let t = String(text);
    let quote = /[",\r\n]/.test(t);
    if (/^[=+\-@\t\r]/.test(t)) {
      t = "'" + t;
      quote = true;
    }
    return quote ? '"' + t.replace(/"/g, '""') + '"' : t;
  }

  function compareCodePoints(x, y) {
    const a = Array.from(x), b = Array.from(y);
    const n = Math.min(a.length, b.length);
    for (let i = 0; i < n; ++i) {
      const d = a[i].codePointAt(0) - b[i].codePointAt(0);
      if (d !== 0) return d < 0 ? -1 : 1;
    }
    return a.length === b.length ? 0 : a.length < b.length ? -1 : 1;
  }

  function decisionsCsv() {
    const rows = Array.from(decisions.values());
    rows.sort(function (x, y) {
      return compareCodePoints(x.file1, y.file1) || compareCodePoints(x.xref1, y.xref1)
        || compareCodePoints(x.file2, y.file2) || compareCodePoints(x.xref2, y.xref2);
    });
    let out = DECISIONS_HEADER + '\r\n';
    for (const d of rows)
      out += [d.decision, d.file1, d.xref1, d.file2, d.xref2, d.note].map(csvField).join(',') + '\r\n';
    return out;
  }

  // The records of RFC 4180 text (CR LF or LF line ends), or throws an Error
  // whose message names the line.
  function parseCsv(text) {
    const records = [];
    let record = [], field = '', i = 0, line = 1, quoted = false, fieldStart = true;
    const n = text.length;
    while (i < n) {
      const c = text[i];
      if (quoted) {
        if (c === '"') {
          if (text[i + 1] === '"') {
            field += '"';
            i += 2;
            continue;
          }
          quoted = false;
          ++i;
          const after = text[i];
          if (i < n && after !== ',' && after !== '\r' && after !== '\n')
            throw new Error('line ' + line + ': a quoted field goes on after its closing quote');
          continue;
        }
        if (c === '\n') ++line;
        field += c;
        ++i;
        continue;
      }
      if (c === '"' && fieldStart) {
        quoted = true;
        fieldStart = false;
        ++i;
        continue;
      }
      if (c === '"') throw new Error('line ' + line + ': a quote inside a field that is not quoted');
      if (c === ',') {
        record.push(field);
        field = '';
        fieldStart = true;
        ++i;
        continue;
      }
      if (c === '\n' || (c === '\r' && (text[i + 1] === '\n' || i + 1 === n))) {
        record.push(field);
        records.push({ line: line, fields: record });
        record = [];
        field = '';
        fieldStart = true;
        i += c === '\r' ? 2 : 1;
        ++line;
        continue;
      }
      field += c;
      fieldStart = false;
      ++i;
    }
    if (quoted) throw new Error('line ' + line + ': a quoted field is not closed');
    if (!fieldStart || record.length > 0) {
      record.push(field);
      records.push({ line: line, fields: record });
    }
    return records;
  }

  function unneutralise(t) {
    return /^'[=+\-@\t\r]/.test(t) ? t.slice(1) : t;
  }

  function trimmed(t) {
    return t.replace(/^[ \t]+|[ \t]+$/g, '');
  }

  // The decisions of a decisions.csv, read as match and merge read it: the
  // header names the columns in any order and case, decision (or status,
  // as in match.csv), file1, xref1, file2, xref2 and perhaps note; other
  // columns are passed over, and so are blank lines and, under status, the
  // rows still matched or probable. An xref without its @ signs gets them.
  // Throws an Error saying what is wrong.
  function readDecisions(text) {
    if (text.charCodeAt(0) === 0xFEFF) text = text.slice(1);
    const records = parseCsv(text).filter(function (r) { return !(r.fields.length === 1 && r.fields[0] === ''); });
    if (records.length === 0) return [];
    const header = records[0].fields.map(function (f) { return trimmed(f).toLowerCase(); });
    const column = function (name) { return header.indexOf(name); };
    let decision = column('decision');
    const status = decision < 0;
    if (status) decision = column('status');
    const at = { decision: decision, file1: column('file1'), xref1: column('xref1'), file2: column('file2'), xref2: column('xref2') };
    for (const name in at)
      if (at[name] < 0)
        throw new Error('line ' + records[0].line + ': the header has no column ' + name + ' (' + DECISIONS_HEADER + ')');
    const note = column('note');
    const withAtSigns = function (x) { return /^@.*@$/.test(x) && x.length >= 2 ? x : '@' + x + '@'; };
    const out = [];
    for (let k = 1; k < records.length; ++k) {
      const r = records[k], f = r.fields.map(unneutralise);
      if (f.length !== header.length)
        throw new Error('line ' + r.line + ': ' + plural(f.length, 'field', 'fields') + ' where the header has ' + header.length);
      const value = trimmed(f[decision]).toLowerCase();
      if (status && (value === 'matched' || value === 'probable')) continue;
      if (value !== 'same' && value !== 'different')
        throw new Error('line ' + r.line + ': the decision "' + trimmed(f[decision]) + '" is neither same nor different');
      for (const name of ['file1', 'xref1', 'file2', 'xref2'])
        if (trimmed(f[at[name]]) === '') throw new Error('line ' + r.line + ': column ' + name + ' is empty');
      out.push({
        decision: value, file1: f[at.file1], xref1: withAtSigns(trimmed(f[at.xref1])), file2: f[at.file2],
        xref2: withAtSigns(trimmed(f[at.xref2])), note: note < 0 ? '' : f[note]
      });
    }
    return out;
  }

  function exportDecisions() {
    const blob = new Blob([decisionsCsv()], { type: 'text/csv;charset=utf-8' });
    const url = URL.createObjectURL(blob);
    const a = document.createElement('a');
    a.href = url;
    a.download = 'decisions.csv';
    document.body.appendChild(a);
    a.click();
    a.remove();
    setTimeout(function () { URL.revokeObjectURL(url); }, 10000);
    showMessage('Exported ' + plural(decisions.size, 'decision', 'decisions') + ' as decisions.csv.', false);
  }

  function importDecisions(file) {
    const reader = new FileReader();
    reader.onload = function () {
      let rows;
      try {
        const text = new TextDecoder('utf-8', { fatal: true }).decode(reader.result);
        rows = readDecisions(text);
      } catch (e) {
        const why = e instanceof TypeError ? 'it is not UTF-8 text' : e.message;
        showMessage(file.name + ' cannot be read: ' + why + '. Nothing was changed.', true);
        return;
      }
      const list = rows.map(function (d) { return { key: pairKey(d.file1, d.xref1, d.file2, d.xref2), value: d }; });
      const elsewhere = list.filter(function (c) { return !pairOfKey.has(c.key); }).length;
      change(list, 'opening ' + file.name);
      renderCards();
      showMessage('Opened ' + file.name + ': ' + plural(list.length, 'decision', 'decisions')
        + (elsewhere ? ' (' + elsewhere + ' about pairs that are not in this report)' : '') + '.', false);
    };
    reader.onerror = function () {
      showMessage(file.name + ' cannot be read. Nothing was changed.', true);
    };
    reader.readAsArrayBuffer(file);
  }

  // ---- Finding and filtering ----

  // A search folded as the matcher folds names: ASCII letters in lower
  // case, each other letter as data.fold has it, anything else a break.
  // A letter that no name holds cannot be found in any name, whatever its
  // folding; its accents are dropped all the same.
  function foldWords(text) {
    let out = '';
    for (const ch of text) {
      if (ch.length === 1 && ch.charCodeAt(0) < 128) out += /[A-Za-z]/.test(ch) ? ch.toLowerCase() : ' ';
      else if (Object.prototype.hasOwnProperty.call(data.fold, ch)) out += data.fold[ch];
      else out += ch.normalize('NFD').replace(/[^A-Za-z]/g, '').toLowerCase() || ' ';
    }
    return out.split(' ').filter(function (w) { return w !== ''; });
  }

  function nameMatches(fold, words) {
    for (const w of words) if (fold.indexOf(w) < 0) return false;
    return true;
  }

  function idMatches(p, q) {
    const bare = q.replace(/^@|@$/g, '').toLowerCase();
    return idOf(p).toLowerCase() === bare || p[P_XREF].replace(/^@|@$/g, '').toLowerCase() === bare;
  }

  const controls = {
    name: document.getElementById('f-name'),
    status: document.getElementById('f-status'),
    min: document.getElementById('f-min'),
    max: document.getElementById('f-max'),
    decided: document.getElementById('f-decided'),
    sort: document.getElementById('f-sort'),
    conflicts: document.getElementById('f-conflicts')
  };

  const orders = {};
  function order(name) {
    if (orders[name]) return orders[name];
    const o = pairs.map(function (r, i) { return i; });
    const id = function (i, side) { return person(side, pairs[i][side === 0 ? R_ONE : R_TWO])[P_ID]; };
    if (name === 'score') o.sort(function (x, y) { return pairs[y][R_SCORE] - pairs[x][R_SCORE] || id(x, 0) - id(y, 0); });
    else if (name === 'score-asc') o.sort(function (x, y) { return pairs[x][R_SCORE] - pairs[y][R_SCORE] || id(x, 0) - id(y, 0); });
    else if (name === 'id1') o.sort(function (x, y) { return id(x, 0) - id(y, 0); });
    else if (name === 'id2') o.sort(function (x, y) { return id(x, 1) - id(y, 1); });
    orders[name] = o;
    return o;
  }

  let view = [];
  let page = 0;
  let pageSize = PAGE_SIZES[0];

  function scoreBound(input, fallback) {
    const v = parseInt(input.value, 10);
    return isNaN(v) ? fallback : Math.max(0, Math.min(100, v));
  }

  function applyFilters() {
    const q = controls.name.value.trim();
    const words = foldWords(q);
    const idLike = /^@?[A-Za-z]*[0-9]+@?$/.test(q);
    const status = controls.status.value;
    const min = scoreBound(controls.min, 0), max = scoreBound(controls.max, 100);
    const decided = controls.decided.value;
    const conflicts = controls.conflicts.checked;
    const out = [];
    for (const i of order(controls.sort.value)) {
      const r = pairs[i];
      if (status === 'matched' && !r[R_MATCHED]) continue;
      if (status === 'probable' && r[R_MATCHED]) continue;
      if (r[R_SCORE] < min || r[R_SCORE] > max) continue;
      if (conflicts && !r[R_CONFLICTS]) continue;
      if (decided) {
        const d = decisions.get(keys[i]);
        if (decided === 'undecided' ? d : decided === 'decided' ? !d : !d || d.decision !== decided) continue;
      }
      if (q !== '') {
        const a = person(0, r[R_ONE]), b = person(1, r[R_TWO]);
        if (idLike ? !idMatches(a, q) && !idMatches(b, q)
          : words.length === 0 || (!nameMatches(a[P_FOLD], words) && !nameMatches(b[P_FOLD], words))) continue;
      }
      out.push(i);
    }
    view = out;
    page = 0;
    renderCards();
  }

  // ---- The top of the page ----

  function renderHeader() {
    const box = document.getElementById('databases');
    for (const db of data.databases) {
      const s = el('section');
      s.setAttribute('aria-label', 'Database ' + db.number);
      s.appendChild(el('h2', null, 'Database ' + db.number + ': ' + plural(db.persons, 'person', 'persons')
        + ', ' + plural(db.families, 'family', 'families')));
      const ul = el('ul');
      for (const src of db.sources)
        ul.appendChild(el('li', null, src[0] + ': ' + plural(src[1], 'person', 'persons') + ', ' + plural(src[2], 'family', 'families')));
      s.appendChild(ul);
      box.appendChild(s);
    }
    const st = data.settings;
    document.getElementById('settings').textContent = 'Matched from score ' + st.threshold + ', probable from '
      + st.probable + '; relational evidence ' + (st.relational ? 'on' : 'off') + '. Every pair is also in '
      + data.csv + '.';
  }

  function renderSummary() {
    const s = data.summary;
    const rows = [
      ['Matched pairs', s.matched, 'bar-matched', 'matched'],
      ['Matched pairs with conflicts', s.conflicting, 'bar-matched', 'conflicting'],
      ['Probable pairs', s.probable, 'bar-probable', 'probable'],
      ['Only in database 1', s.only1, 'bar-only', 'only1'],
      ['Only in database 2', s.only2, 'bar-only', 'only2']
    ];
    const top = Math.max(1, ...rows.map(function (r) { return r[1]; }));
    const width = 320, labelWidth = 172, barRoom = width - labelWidth - 48, rowHeight = 22;
    const chart = svg('svg', { viewBox: '0 0 ' + width + ' ' + rows.length * rowHeight, width: width, height: rows.length * rowHeight, role: 'img', 'aria-labelledby': 'counts-title' });
    chart.appendChild(svg('title', { id: 'counts-title' }, rows.map(function (r) { return r[0] + ': ' + r[1]; }).join('; ')));
    rows.forEach(function (r, k) {
      const y = k * rowHeight;
      chart.appendChild(svg('text', { x: 0, y: y + 15, class: 'chart-label' }, r[0]));
      const w = Math.max(r[1] > 0 ? 2 : 0, Math.round(barRoom * r[1] / top));
      chart.appendChild(svg('rect', { x: labelWidth, y: y + 4, width: w, height: 14, class: r[2] }));
      chart.appendChild(svg('text', { x: labelWidth + w + 4, y: y + 15, class: 'chart-number', 'data-count': r[3] }, String(r[1])));
    });
    document.getElementById('counts-chart').appendChild(chart);

    // One column per bin, labelled with its lowest score.
    const h = data.histogram, counts = h.counts;
    const colWidth = 28, height = 130, base = 112;
    const hTop = Math.max(1, ...counts);
    const labelOf = function (k) {
      return k === counts.length - 1 ? '100' : (h.from + k * h.width) + '\u2013' + (h.from + k * h.width + h.width - 1);
    };
    const hist = svg('svg', { viewBox: '0 0 ' + counts.length * colWidth + ' ' + height, width: counts.length * colWidth, height: height, role: 'img', 'aria-labelledby': 'histogram-title' });
    hist.appendChild(svg('title', { id: 'histogram-title' }, 'Pairs by score: ' + counts.map(function (c, k) { return labelOf(k) + ': ' + c; }).join('; ')));
    counts.forEach(function (c, k) {
      const x = k * colWidth;
      const bar = Math.round(84 * c / hTop);
      const g = svg('g', { class: 'histogram-bin', 'data-bin': labelOf(k) });
      g.appendChild(svg('title', {}, 'score ' + labelOf(k) + ': ' + plural(c, 'pair', 'pairs')));
      g.appendChild(svg('rect', { x: x + 4, y: base - bar, width: colWidth - 8, height: bar, class: 'bar-score' }));
      g.appendChild(svg('text', { x: x + colWidth / 2, y: base - bar - 4, 'text-anchor': 'middle', class: 'chart-number', 'data-count': c }, String(c)));
      g.appendChild(svg('text', { x: x + colWidth / 2, y: base + 14, 'text-anchor': 'middle', class: 'chart-label' }, String(h.from + k * h.width)));
      hist.appendChild(g);
    });
    hist.appendChild(svg('line', { x1: 0, y1: base + 0.5, x2: counts.length * colWidth, y2: base + 0.5, stroke: 'currentColor' }));
    document.getElementById('histogram-caption').textContent = 'Pairs by score: each column counts the scores from the number under it to '
      + (h.width - 1) + ' above it; the last one counts the scores of 100.';
    document.getElementById('histogram').appendChild(hist);
  }

  // ---- Cards ----

  function personSection(side, p) {
    const s = el('section', 'person');
    s.appendChild(el('h4', null, 'Database ' + (side + 1)));
    const dl = el('dl');
    const add = function (term, value, className) {
      if (value === '') return;
      dl.appendChild(el('dt', null, term));
      dl.appendChild(el('dd', className, value));
    };
    add('Name', nameOf(p), 'name');
    add('Sex', sexText(p[P_SEX]));
    add('Born', lineOf(p, P_BIRTH, P_BIRTH_PLACE));
    add('Died', lineOf(p, P_DEATH, P_DEATH_PLACE));
    add('Id', idOf(p));
    add('File', fileOf(side, p) + ' ' + p[P_XREF]);
    s.appendChild(dl);
    return s;
  }

  function relativeCell(side, entry, joined) {
    const cell = el('div', 'rel');
    if (!entry) {
      cell.classList.add('empty');
      return cell;
    }
    const p = person(side, entry.row);
    cell.appendChild(el('span', 'role', data.roles[entry.role] + ' '));
    cell.appendChild(el('span', 'rel-name', nameOf(p)));
    const life = lifeOf(p);
    cell.appendChild(document.createTextNode(' ' + idOf(p) + (life ? ', ' + life : '')));
    if (!joined) {
      cell.classList.add('adds');
      const other = side === 0 ? 2 : 1;
      cell.appendChild(el('span', 'note-adds', entry.elsewhere
        ? '+ database ' + (side + 1) + ' adds (in database ' + other + ' as I' + entry.elsewhere + ', not linked there)'
        : '+ database ' + (side + 1) + ' adds'));
    }
    return cell;
  }

  function relativesOf(p) {
    const list = [], v = p[P_RELATIVES];
    for (let k = 0; k + 3 < v.length; k += 4) list.push({ role: v[k], row: v[k + 1], joined: v[k + 2], elsewhere: v[k + 3] });
    return list;
  }

  function groupOf(role) {
    return role <= 1 ? 0 : role <= 4 ? 1 : 2;
  }

  // Parents, the pair, spouses, children: a row for each relative, the
  // matched ones side by side joined by "=", the others alone on their side.
  function familyDiagram(a, b) {
    const left = relativesOf(a), right = relativesOf(b);
    const groups = [[], [], []];
    const used = new Set();
    for (const e of left) {
      let partner = null;
      if (e.joined >= 0) {
        const k = right.findIndex(function (r) { return r.row === e.joined; });
        if (k >= 0) {
          partner = right[k];
          used.add(k);
        }
      }
      groups[groupOf(e.role)].push([e, partner]);
    }
    right.forEach(function (e, k) {
      if (!used.has(k)) groups[groupOf(e.role)].push([null, e]);
    });
    const box = el('section', 'family');
    box.appendChild(el('h4', null, 'Family'));
    if (left.length === 0 && right.length === 0) {
      box.appendChild(el('p', null, 'Neither database links a relative to this pair.'));
      return box;
    }
    const list = el('ul', 'family-grid');
    const row = function (cellA, cellB, joined) {
      const li = el('li', 'family-row');
      li.appendChild(cellA);
      const j = el('div', 'join' + (joined ? ' joined' : ''));
      if (joined) {
        const s = el('span', null, '=');
        s.setAttribute('aria-label', 'matched with');
        s.title = 'matched to each other';
        j.appendChild(s);
      }
      li.appendChild(j);
      li.appendChild(cellB);
      return li;
    };
    const titles = ['Parents', 'Spouses', 'Children'];
    const put = function (g) {
      if (groups[g].length === 0) return;
      list.appendChild(el('li', 'family-group', titles[g]));
      for (const [x, y] of groups[g]) list.appendChild(row(relativeCell(0, x, !!(x && y)), relativeCell(1, y, !!(x && y)), !!(x && y)));
    };
    put(0);
    list.appendChild(el('li', 'family-group', 'The pair'));
    const self = row(el('div', 'rel', nameOf(a) + ' ' + idOf(a)), el('div', 'rel', nameOf(b) + ' ' + idOf(b)), true);
    self.classList.add('family-self');
    list.appendChild(self);
    put(1);
    put(2);
    box.appendChild(list);
    return box;
  }

  function card(index, position) {
    const r = pairs[index];
    const a = person(0, r[R_ONE]), b = person(1, r[R_TWO]);
    const d = decisionOf(index);
    const article = el('article', 'card' + (d ? ' decided-' + d.decision : ''));
    article.tabIndex = -1;
    article.dataset.pair = String(index);
    article.dataset.position = String(position);
    const headId = 'pair-' + index;
    article.setAttribute('aria-labelledby', headId);
    const head = el('header', 'card-head');
    const h = el('h3', null, nameOf(a) + ' = ' + nameOf(b));
    h.id = headId;
    head.appendChild(h);
    const tags = el('div', 'tags');
    tags.appendChild(el('span', 'tag ' + (r[R_MATCHED] ? 'matched' : 'probable'), r[R_MATCHED] ? 'matched' : 'probable'));
    tags.appendChild(document.createTextNode(' '));
    tags.appendChild(el('span', 'tag decision ' + (d ? d.decision : 'undecided'), d ? 'decided: ' + d.decision : 'undecided'));
    if (r[R_FILE_LINE]) {
      tags.appendChild(document.createTextNode(' '));
      tags.appendChild(el('span', 'tag same', 'decisions.csv line ' + r[R_FILE_LINE] + ': same'));
    }
    head.appendChild(tags);
    article.appendChild(head);

    const score = el('div', 'score');
    score.appendChild(el('span', 'score-text', 'Score ' + r[R_SCORE]));
    const bar = el('div', 'score-bar');
    bar.setAttribute('role', 'img');
    bar.setAttribute('aria-label', 'score ' + r[R_SCORE] + ' of 100; matched from ' + data.settings.threshold);
    const fill = el('div', 'score-fill');
    fill.style.width = r[R_SCORE] + '%';
    bar.appendChild(fill);
    const mark = el('div', 'score-mark');
    mark.style.left = data.settings.threshold + '%';
    bar.appendChild(mark);
    score.appendChild(bar);
    article.appendChild(score);

    const persons = el('div', 'persons');
    persons.appendChild(personSection(0, a));
    persons.appendChild(personSection(1, b));
    article.appendChild(persons);

    const labels = el('ul', 'labels');
    labels.setAttribute('aria-label', 'What agrees and what conflicts');
    for (const f of fieldsOf(r[R_AGREES])) labels.appendChild(el('li', 'agree', 'agrees: ' + f));
    for (const f of fieldsOf(r[R_CONFLICTS])) labels.appendChild(el('li', 'conflict', 'conflicts: ' + f));
    if (labels.childNodes.length) article.appendChild(labels);

    article.appendChild(familyDiagram(a, b));

    const actions = el('div', 'actions');
    const who = nameOf(a) + ' (' + idOf(a) + ') and ' + nameOf(b) + ' (' + idOf(b) + ')';
    for (const [value, text, key] of [['same', 'Same person', 's'], ['different', 'Different persons', 'd']]) {
      const button = el('button', value, text);
      button.type = 'button';
      button.setAttribute('aria-pressed', d && d.decision === value ? 'true' : 'false');
      button.setAttribute('aria-keyshortcuts', key);
      button.setAttribute('aria-label', text + ': ' + who);
      button.dataset.decide = value;
      actions.appendChild(button);
    }
    const note = el('label', 'note');
    note.appendChild(document.createTextNode('Note'));
    const input = el('input');
    input.type = 'text';
    input.value = d ? d.note : '';
    input.disabled = !d;
    input.dataset.note = '1';
    input.setAttribute('aria-label', 'Note on the decision about ' + who);
    note.appendChild(input);
    actions.appendChild(note);
    article.appendChild(actions);
    const li = el('li');
    li.appendChild(article);
    return li;
  }

  const cardList = document.getElementById('cards');

  function pageCount() {
    return Math.max(1, Math.ceil(view.length / pageSize));
  }

  function renderPager(nav) {
    nav.textContent = '';
    const pages = pageCount();
    const prev = el('button', 'page-prev', 'Previous page');
    prev.type = 'button';
    prev.disabled = page === 0;
    prev.dataset.page = String(page - 1);
    const next = el('button', 'page-next', 'Next page');
    next.type = 'button';
    next.disabled = page >= pages - 1;
    next.dataset.page = String(page + 1);
    nav.appendChild(prev);
    nav.appendChild(el('span', 'page-text', 'Page ' + (page + 1) + ' of ' + pages));
    nav.appendChild(next);
    const label = el('label', null, 'Pairs per page ');
    const select = el('select', 'page-size');
    for (const n of PAGE_SIZES) {
      const o = el('option', null, String(n));
      o.value = String(n);
      o.selected = n === pageSize;
      select.appendChild(o);
    }
    label.appendChild(select);
    nav.appendChild(label);
  }

  // Renders the cards of the current page; with focusIndex, goes to the
  // page of that pair (when the view holds it) and focuses its card.
  function renderCards(focusIndex, focusPosition) {
    if (focusIndex !== undefined) {
      const at = view.indexOf(focusIndex);
      if (at >= 0) {
        page = Math.floor(at / pageSize);
        focusPosition = at;
      }
    }
    page = Math.max(0, Math.min(page, pageCount() - 1));
    const first = page * pageSize, last = Math.min(view.length, first + pageSize);
    const items = document.createDocumentFragment();
    for (let k = first; k < last; ++k) items.appendChild(card(view[k], k));
    cardList.textContent = '';
    cardList.appendChild(items);
    cardList.start = first + 1;
    document.getElementById('shown').textContent = pairs.length === 0
      ? 'match found no pair of persons to show.'
      : view.length === 0
      ? 'No pair fits the filters (' + plural(pairs.length, 'pair', 'pairs') + ' in all).'
      : 'Pairs ' + (first + 1) + '\u2013' + last + ' of ' + view.length + ' shown (' + plural(pairs.length, 'pair', 'pairs') + ' in all).';
    renderPager(document.getElementById('pager-top'));
    renderPager(document.getElementById('pager-bottom'));
    if (focusPosition !== undefined && focusPosition >= first && focusPosition < last) {
      const target = cardList.querySelector('article[data-position="' + focusPosition + '"]');
      if (target) target.focus();
    }
  }

  function updateDecidedCount() {
    let same = 0, different = 0;
    for (let i = 0; i < keys.length; ++i) {
      const d = decisions.get(keys[i]);
      if (d) d.decision === 'same' ? ++same : ++different;
    }
    const elsewhere = decisions.size - same - different;
    document.getElementById('decided-count').textContent = 'Decided: ' + (same + different) + ' of '
      + plural(pairs.length, 'pair', 'pairs') + ' (same ' + same + ', different ' + different + ')'
      + (elsewhere ? '; ' + elsewhere + ' more about pairs not in this report' : '') + '.';
  }

  function showMessage(text, isError) {
    const m = document.getElementById('message');
    m.textContent = text;
    m.className = isError ? 'error' : '';
    m.setAttribute('role', isError ? 'alert' : 'status');
  }

  // ---- Moving and deciding ----

  function currentPosition() {
    const active = document.activeElement;
    const c = active && active.closest ? active.closest('article.card') : null;
    return c ? parseInt(c.dataset.position, 10) : -1;
  }

  function focusPosition(pos) {
    if (view.length === 0) return;
    pos = Math.max(0, Math.min(view.length - 1, pos));
    const wanted = Math.floor(pos / pageSize);
    if (wanted !== page) {
      page = wanted;
      renderCards(undefined, pos);
    } else {
      const target = cardList.querySelector('article[data-position="' + pos + '"]');
      if (target) target.focus();
    }
  }

  function move(step) {
    const pos = currentPosition();
    focusPosition(pos < 0 ? page * pageSize : pos + step);
  }

  function decideAt(pos, value, advance) {
    if (pos < 0 || pos >= view.length) return;
    const index = view[pos];
    decide(index, value);
    const old = cardList.querySelector('article[data-position="' + pos + '"]');
    if (old) old.parentNode.replaceWith(card(index, pos));
    const next = advance && pos + 1 < view.length ? pos + 1 : pos;
    focusPosition(next);
  }

  document.addEventListener('keydown', function (e) {
    if (e.ctrlKey || e.metaKey || e.altKey) return;
    const t = e.target;
    if (t && (t.tagName === 'INPUT' || t.tagName === 'SELECT' || t.tagName === 'TEXTAREA')) {
      if (e.key === 'Escape' && t.dataset.note) t.blur();
      return;
    }
    const key = e.key;
    if (key === 'j' || key === 'n') move(1);
    else if (key === 'k' || key === 'p') move(-1);
    else if (key === 's' || key === 'd') {
      let pos = currentPosition();
      if (pos < 0) pos = page * pageSize;
      decideAt(pos, key === 's' ? 'same' : 'different', true);
    } else if (key === 'u') undo();
    else if (key === '/') controls.name.focus();
    else return;
    e.preventDefault();
  });

  cardList.addEventListener('click', function (e) {
    const button = e.target.closest('button[data-decide]');
    if (!button) return;
    const article = button.closest('article.card');
    const pos = parseInt(article.dataset.position, 10);
    const index = view[pos];
    const d = decisionOf(index);
    const value = d && d.decision === button.dataset.decide ? null : button.dataset.decide;
    decide(index, value);
    article.parentNode.replaceWith(card(index, pos));
    const again = cardList.querySelector('article[data-position="' + pos + '"] button[data-decide="' + button.dataset.decide + '"]');
    if (again) again.focus();
  });

  cardList.addEventListener('change', function (e) {
    const input = e.target;
    if (!input.dataset || !input.dataset.note) return;
    const index = view[parseInt(input.closest('article.card').dataset.position, 10)];
    const d = decisionOf(index);
    if (!d) return;
    const value = Object.assign({}, d, { note: input.value });
    change([{ key: keys[index], value: value }], 'the note');
  });

  for (const id of ['pager-top', 'pager-bottom']) {
    const nav = document.getElementById(id);
    nav.addEventListener('click', function (e) {
      const button = e.target.closest('button[data-page]');
      if (!button || button.disabled) return;
      page = parseInt(button.dataset.page, 10);
      renderCards();
      const again = nav.querySelector(button.classList.contains('page-prev') ? '.page-prev' : '.page-next');
      if (again && !again.disabled) again.focus();
      else cardList.querySelector('article.card')?.focus();
    });
    nav.addEventListener('change', function (e) {
      if (!e.target.classList.contains('page-size')) return;
      const first = page * pageSize;
      pageSize = parseInt(e.target.value, 10);
      page = Math.floor(first / pageSize);
      renderCards();
    });
  }

  document.getElementById('filters').addEventListener('submit', function (e) { e.preventDefault(); });
  for (const name of ['name', 'min', 'max']) controls[name].addEventListener('input', applyFilters);
  for (const name of ['status', 'decided', 'sort', 'conflicts']) controls[name].addEventListener('change', applyFilters);
  document.getElementById('export').addEventListener('click', exportDecisions);
  const fileInput = document.getElementById('import-file');
  fileInput.addEventListener('change', function () {
    if (fileInput.files.length > 0) importDecisions(fileInput.files[0]);
    fileInput.value = '';
  });

  loadDecisions();
  startFromFile();
  renderHeader();
  renderSummary();
  updateDecidedCount();
  if (!storage) showMessage('This browser does not keep the decisions between visits here; export them before you close the page.', false);
  applyFilters();
  // For measuring: the time from opening the page to its first cards.
  performance.mark('tivmor-cards');
  document.documentElement.dataset.ready = 'true';
})();
