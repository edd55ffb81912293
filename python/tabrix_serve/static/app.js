// The page of `tabrix serve`: a virtual grid that asks the server only for the block of cells
// in view, and a formula bar driven by the engine's editor services (token classes,
// references, completion, signature help). No library, no build step.
"use strict";

const TOKEN = document.querySelector('meta[name="tabrix-token"]').content;
const ROW_H = 24, COL_W = 100;
// Rows and columns fetched beyond the visible ones, so short scrolls need no request.
const MARGIN_ROWS = 30, MARGIN_COLS = 6;
// Colours of the references of the formula being edited, in the bar and in the grid.
const REF_COLOURS = ["#1a73e8", "#d93025", "#188038", "#e37400", "#9334e6", "#00838f", "#c2185b"];

const $ = (id) => document.getElementById(id);
const grid = $("grid"), canvas = $("canvas"), cellsLayer = $("cells"), overlays = $("overlays");
const input = $("formula"), highlight = $("highlight"), completionList = $("completion");

const state = {
  info: { rows: 100000, cols: 52, version: -1 },
  block: null,            // {row, col, rows, cols, version}: what `cells` holds
  cells: new Map(),       // "r,c" -> [r, c, text, kind, input]
  spills: [], pins: new Set(),
  sel: { r: 0, c: 0, r2: 0, c2: 0 },
  editing: false,
  original: "",           // the selected cell's input, to tell whether an edit changed it
  refs: [],
  completion: null, active: 0,
  clip: null,             // the copied block: {r, c, r2, c2}
  fetching: false, refetch: false, editorSeq: 0,
};

// ---------------------------------------------------------------------------------------------
// Addresses

function colName(c) {
  let s = "";
  for (c += 1; c > 0; c = Math.floor((c - 1) / 26)) s = String.fromCharCode(65 + ((c - 1) % 26)) + s;
  return s;
}
const cellId = (r, c) => colName(c) + (r + 1);
function parseId(id) {
  const m = /^\$?([A-Z]+)\$?(\d+)$/.exec(id);
  if (!m) return null;
  let c = 0;
  for (const ch of m[1]) c = c * 26 + ch.charCodeAt(0) - 64;
  return { r: Number(m[2]) - 1, c: c - 1 };
}
const norm = (s) => ({ r: Math.min(s.r, s.r2), c: Math.min(s.c, s.c2), r2: Math.max(s.r, s.r2), c2: Math.max(s.c, s.c2) });
const rangeText = (b) => (b.r === b.r2 && b.c === b.c2) ? cellId(b.r, b.c) : cellId(b.r, b.c) + ":" + cellId(b.r2, b.c2);

// ---------------------------------------------------------------------------------------------
// Server

async function api(method, path, body) {
  const options = { method, headers: { "X-Tabrix-Token": TOKEN } };
  if (body !== undefined) {
    options.headers["Content-Type"] = "application/json";
    options.body = JSON.stringify(body);
  }
  let response;
  try {
    response = await fetch(path, options);
  } catch (e) {
    return { ok: false, data: { error: "the server cannot be reached" } };
  }
  const data = await response.json().catch(() => ({ error: response.statusText }));
  return { ok: response.ok, data };
}

function setStatus(text) { $("status").textContent = text; }
function setMessage(text) { $("message").textContent = text || ""; $("message").title = text || ""; }

// Takes a state answer of the server: the grid's size, undo/redo, and whether cells are stale.
function applyInfo(info) {
  const old = state.info;
  state.info = info;
  canvas.style.width = info.cols * COL_W + "px";
  canvas.style.height = info.rows * ROW_H + "px";
  $("col-head-inner").style.width = info.cols * COL_W + 200 + "px";
  $("row-head-inner").style.height = info.rows * ROW_H + 200 + "px";
  $("undo").disabled = !info.can_undo;
  $("redo").disabled = !info.can_redo;
  $("save").disabled = !info.can_save;
  if (old.version !== info.version || !state.block) scheduleFetch();
  renderTabs(info.sheets || []);
}

function renderTabs(names) {
  const tabs = $("tabs");
  if (tabs.dataset.names === names.join("\n")) return;
  tabs.dataset.names = names.join("\n");
  tabs.replaceChildren(...names.map((name, i) => {
    const b = document.createElement("button");
    b.textContent = name;
    if (i === 0) b.className = "active";
    return b;
  }));
}

function visible() {
  const r0 = Math.floor(grid.scrollTop / ROW_H), c0 = Math.floor(grid.scrollLeft / COL_W);
  const r1 = Math.min(state.info.rows - 1, Math.ceil((grid.scrollTop + grid.clientHeight) / ROW_H));
  const c1 = Math.min(state.info.cols - 1, Math.ceil((grid.scrollLeft + grid.clientWidth) / COL_W));
  return { r0, c0, r1, c1 };
}

function covered(v) {
  const b = state.block;
  return b && b.version === state.info.version && v.r0 >= b.row && v.c0 >= b.col &&
    v.r1 < b.row + b.rows && v.c1 < b.col + b.cols;
}

// Fetches the block around the visible cells; one request at a time, the last wish wins.
async function scheduleFetch() {
  if (state.fetching) { state.refetch = true; return; }
  state.fetching = true;
  do {
    state.refetch = false;
    const v = visible();
    const row = Math.max(0, v.r0 - MARGIN_ROWS), col = Math.max(0, v.c0 - MARGIN_COLS);
    const rows = Math.min(state.info.rows, v.r1 + MARGIN_ROWS + 1) - row;
    const cols = Math.min(state.info.cols, v.c1 + MARGIN_COLS + 1) - col;
    const { ok, data } = await api("GET", `api/cells?row=${row}&col=${col}&rows=${rows}&cols=${cols}`);
    if (ok) {
      state.block = { row, col, rows, cols, version: data.version };
      state.cells = new Map(data.cells.map((e) => [e[0] + "," + e[1], e]));
      state.spills = data.spills;
      state.pins = new Set(data.pins.map((p) => p[0] + "," + p[1]));
      if (data.version !== state.info.version) await refreshInfo();
    } else {
      setStatus(data.error);
    }
  } while (state.refetch);
  state.fetching = false;
  render();
  if (!state.editing) showSelected();
}

async function refreshInfo() {
  const { ok, data } = await api("GET", "api/state");
  if (ok) applyInfo(data);
  return ok;
}

// ---------------------------------------------------------------------------------------------
// Drawing

function box(cls, b, colour) {
  const d = document.createElement("div");
  d.className = "box " + cls;
  d.style.left = b.c * COL_W + "px";
  d.style.top = b.r * ROW_H + "px";
  d.style.width = (b.c2 - b.c + 1) * COL_W + "px";
  d.style.height = (b.r2 - b.r + 1) * ROW_H + "px";
  if (colour) d.style.borderColor = colour;
  return d;
}

function render() {
  const v = visible();
  if (!covered(v)) scheduleFetch();
  const parts = [];
  for (let r = v.r0; r <= v.r1; r++) {
    for (let c = v.c0; c <= v.c1; c++) {
      const e = state.cells.get(r + "," + c);
      const pinned = state.pins.has(r + "," + c);
      if (!e && !pinned) continue;
      const kind = e ? e[3] : "";
      const text = e ? e[2] : "";
      parts.push(`<div class="c ${kind}${pinned ? " pinned" : ""}" data-cell="${cellId(r, c)}" ` +
        `style="top:${r * ROW_H}px;left:${c * COL_W}px">${escapeHtml(text)}</div>`);
    }
  }
  cellsLayer.innerHTML = parts.join("");
  renderHeaders(v);
  renderOverlays();
}

function renderHeaders(v) {
  const s = norm(state.sel);
  const cols = [], rows = [];
  for (let c = v.c0; c <= v.c1; c++) {
    const sel = c >= s.c && c <= s.c2 ? " sel" : "";
    cols.push(`<div class="h${sel}" data-col="${colName(c)}" style="left:${c * COL_W}px;top:0;` +
      `width:${COL_W}px;height:${ROW_H}px">${colName(c)}</div>`);
  }
  for (let r = v.r0; r <= v.r1; r++) {
    const sel = r >= s.r && r <= s.r2 ? " sel" : "";
    rows.push(`<div class="h${sel}" data-row="${r + 1}" style="top:${r * ROW_H}px;left:0;` +
      `width:64px;height:${ROW_H}px">${r + 1}</div>`);
  }
  $("col-head-inner").innerHTML = cols.join("");
  $("row-head-inner").innerHTML = rows.join("");
  $("col-head").scrollLeft = grid.scrollLeft;
  $("row-head").scrollTop = grid.scrollTop;
}

function renderOverlays() {
  const boxes = state.spills.map(([r, c, rows, cols]) =>
    box("spill", { r, c, r2: r + rows - 1, c2: c + cols - 1 }));
  if (state.clip) boxes.push(box("clip", state.clip));
  state.refs.forEach((ref, i) => {
    const at = ref.cells.map(parseId).filter(Boolean);
    if (!at.length) return;
    const b = { r: Math.min(...at.map((p) => p.r)), c: Math.min(...at.map((p) => p.c)),
      r2: Math.max(...at.map((p) => p.r)), c2: Math.max(...at.map((p) => p.c)) };
    boxes.push(box("ref", b, REF_COLOURS[i % REF_COLOURS.length]));
  });
  boxes.push(box("selection", norm(state.sel)));
  overlays.replaceChildren(...boxes);
}

function escapeHtml(s) {
  return s.replace(/[&<>"']/g, (ch) => ({ "&": "&amp;", "<": "&lt;", ">": "&gt;", '"': "&quot;", "'": "&#39;" }[ch]));
}

let frame = 0;
grid.addEventListener("scroll", () => {
  $("col-head").scrollLeft = grid.scrollLeft;
  $("row-head").scrollTop = grid.scrollTop;
  if (!frame) frame = requestAnimationFrame(() => { frame = 0; render(); });
});
window.addEventListener("resize", () => render());

// ---------------------------------------------------------------------------------------------
// Selection

function selectedEntry() { return state.cells.get(state.sel.r + "," + state.sel.c); }

function showSelected() {
  const e = selectedEntry();
  $("cell-name").textContent = rangeText(norm(state.sel));
  input.value = e ? (e[4] !== null ? e[4] : e[2]) : "";
  state.original = input.value;
  state.refs = [];
  paintFormula([]);
  hideAssist();
}

function select(r, c, extend) {
  r = Math.max(0, Math.min(state.info.rows - 1, r));
  c = Math.max(0, Math.min(state.info.cols - 1, c));
  state.sel = extend ? { ...state.sel, r2: r, c2: c } : { r, c, r2: r, c2: c };
  scrollIntoView(extend ? r : state.sel.r, extend ? c : state.sel.c);
  showSelected();
  render();
}

function scrollIntoView(r, c) {
  const top = r * ROW_H, left = c * COL_W;
  if (top < grid.scrollTop) grid.scrollTop = top;
  else if (top + ROW_H > grid.scrollTop + grid.clientHeight) grid.scrollTop = top + ROW_H - grid.clientHeight;
  if (left < grid.scrollLeft) grid.scrollLeft = left;
  else if (left + COL_W > grid.scrollLeft + grid.clientWidth) grid.scrollLeft = left + COL_W - grid.clientWidth;
}

function cellAt(event) {
  const rect = canvas.getBoundingClientRect();
  return { r: Math.floor((event.clientY - rect.top) / ROW_H), c: Math.floor((event.clientX - rect.left) / COL_W) };
}

let dragging = false;
grid.addEventListener("mousedown", async (event) => {
  if (event.button !== 0) return;
  if (state.editing && !(await commit(0, 0))) return;
  const at = cellAt(event);
  select(at.r, at.c, event.shiftKey);
  dragging = true;
  grid.focus();
  event.preventDefault();
});
grid.addEventListener("mousemove", (event) => {
  if (!dragging) return;
  const at = cellAt(event);
  if (at.r !== state.sel.r2 || at.c !== state.sel.c2) select(at.r, at.c, true);
});
window.addEventListener("mouseup", () => { dragging = false; });
grid.addEventListener("dblclick", () => startEditing(null));

// ---------------------------------------------------------------------------------------------
// Editing

function startEditing(first) {
  state.editing = true;
  if (first !== null) input.value = first;
  input.focus();
  input.setSelectionRange(input.value.length, input.value.length);
  askEditor();
}

function cancelEditing() {
  state.editing = false;
  setMessage("");
  showSelected();
  render();
  grid.focus();
}

// Commits the formula bar to the selected cell, then moves by (dr, dc). Returns false when
// the server refused it: the message shows and the text stays for fixing.
async function commit(dr, dc) {
  const id = cellId(state.sel.r, state.sel.c);
  if (input.value === state.original) {
    state.editing = false;
    hideAssist();
    select(state.sel.r + dr, state.sel.c + dc, false);
    grid.focus();
    return true;
  }
  const { ok, data } = await api("POST", "api/cells", { changes: [[id, input.value]] });
  if (!ok) {
    setMessage(data.error);
    return false;
  }
  state.editing = false;
  hideAssist();
  state.refs = [];
  applyInfo(data);
  const target = { r: state.sel.r, c: state.sel.c };
  select(target.r + dr, target.c + dc, false);
  grid.focus();
  await settled();
  const e = state.cells.get(target.r + "," + target.c);
  setMessage(e && e[3] === "error" ? `${id}: ${e[2]}` : "");
  return true;
}

// Resolves once the cells in view are of the latest version.
async function settled() {
  for (let i = 0; i < 100 && (state.fetching || !covered(visible())); i++) {
    if (!state.fetching) scheduleFetch();
    await new Promise((resolve) => setTimeout(resolve, 10));
  }
}

async function setSelection(text) {
  const s = norm(state.sel), changes = [];
  for (let r = s.r; r <= s.r2; r++) for (let c = s.c; c <= s.c2; c++) changes.push([cellId(r, c), text]);
  const { ok, data } = await api("POST", "api/cells", { changes });
  ok ? applyInfo(data) : setMessage(data.error);
}

// Runs an edit request and takes its answer; returns whether the server accepted it.
async function edit(path, body) {
  const { ok, data } = await api("POST", path, body);
  if (ok) { setMessage(""); applyInfo(data); } else setMessage(data.error);
  return ok;
}

// ---------------------------------------------------------------------------------------------
// The formula bar: highlighting, references, completion, signature help

function paintFormula(tokens) {
  const text = input.value;
  if (!tokens.length) {
    highlight.textContent = text;
    return;
  }
  const parts = [];
  let at = 0;
  const chars = Array.from(text);     // offsets count code points
  for (const t of tokens) {
    if (t.start > at) parts.push(escapeHtml(chars.slice(at, t.start).join("")));
    const ref = state.refs.findIndex((r) => t.start >= r.start && t.end <= r.end);
    const style = ref >= 0 && t.kind !== "name" ? ` style="color:${REF_COLOURS[ref % REF_COLOURS.length]}"` : "";
    parts.push(`<span class="t-${t.kind}"${style}>${escapeHtml(chars.slice(t.start, t.end).join(""))}</span>`);
    at = t.end;
  }
  parts.push(escapeHtml(chars.slice(at).join("")));
  highlight.innerHTML = parts.join("");
  highlight.scrollLeft = input.scrollLeft;
}

function caret() {
  return Array.from(input.value.slice(0, input.selectionStart)).length;
}

async function askEditor() {
  const seq = ++state.editorSeq;
  const formula = input.value;
  paintFormula([]);
  if (!formula.startsWith("=")) {
    state.refs = [];
    hideAssist();
    renderOverlays();
    return;
  }
  const { ok, data } = await api("POST", "api/editor", { formula, cursor: caret() });
  if (!ok || seq !== state.editorSeq || !state.editing) return;
  state.refs = data.refs;
  paintFormula(data.tokens);
  renderOverlays();
  showSignature(data.signature);
  showCompletion(data.completion);
}

function hideAssist() {
  state.completion = null;
  completionList.hidden = true;
  $("signature").hidden = true;
}

function showCompletion(list) {
  const typing = list && list.items.length && list.replace_end > list.replace_start && caret() === list.replace_end;
  state.completion = typing ? list : null;
  state.active = 0;
  completionList.hidden = !typing;
  if (!typing) return;
  // Below the signature line when there is one, so both show.
  const sig = $("signature");
  const top = sig.hidden ? input.offsetHeight + 1 : sig.getBoundingClientRect().bottom - $("editor").getBoundingClientRect().top;
  completionList.style.top = top + "px";
  completionList.replaceChildren(...list.items.map((item, i) => {
    const li = document.createElement("li");
    li.dataset.label = item.label;
    li.innerHTML = `<span class="label">${escapeHtml(item.label)}</span>` +
      `<span class="detail">${escapeHtml(item.detail || item.documentation || item.kind)}</span>`;
    li.addEventListener("mousedown", (e) => { e.preventDefault(); accept(i); });
    return li;
  }));
  markActive();
}

function markActive() {
  [...completionList.children].forEach((li, i) => li.classList.toggle("active", i === state.active));
  const li = completionList.children[state.active];
  if (li) li.scrollIntoView({ block: "nearest" });
}

function accept(i) {
  const list = state.completion, item = list.items[i];
  const chars = Array.from(input.value);
  const before = chars.slice(0, list.replace_start).join("") + item.insert;
  input.value = before + chars.slice(list.replace_end).join("");
  const at = before.length;
  input.setSelectionRange(at, at);
  askEditor();
}

function showSignature(help) {
  const el = $("signature");
  el.hidden = !help;
  if (!help) return;
  const f = help.function;
  const params = f.params.map((p) => p.optional ? `[${p.name}]` : p.name);
  if (f.variadic) params.push(f.variadic.optional ? `[${f.variadic.name}, ...]` : `${f.variadic.name}, ...`);
  const active = Math.min(help.active_param, params.length - 1);
  const shown = params.map((p, i) => i === active ? `<span class="active">${escapeHtml(p)}</span>` : escapeHtml(p));
  const doc = active >= 0 ? (f.params[active] || f.variadic || {}).description : f.description;
  el.innerHTML = `<span class="fn">${escapeHtml(f.name)}</span>(${shown.join(", ")})` +
    `<span class="doc">${escapeHtml(doc || f.description || "")}</span>`;
}

input.addEventListener("input", () => { state.editing = true; askEditor(); });
input.addEventListener("click", () => { if (state.editing) askEditor(); });
input.addEventListener("focus", () => { state.editing = true; });
input.addEventListener("scroll", () => { highlight.scrollLeft = input.scrollLeft; });
input.addEventListener("keyup", (e) => {
  highlight.scrollLeft = input.scrollLeft;
  if (["ArrowLeft", "ArrowRight", "Home", "End"].includes(e.key)) askEditor();
});
input.addEventListener("keydown", (e) => {
  const list = state.completion;
  if (list && !completionList.hidden) {
    if (e.key === "ArrowDown" || e.key === "ArrowUp") {
      const n = list.items.length;
      state.active = (state.active + (e.key === "ArrowDown" ? 1 : n - 1)) % n;
      markActive();
      e.preventDefault();
      return;
    }
    if (e.key === "Tab" || e.key === "Enter") {
      accept(state.active);
      e.preventDefault();
      return;
    }
    if (e.key === "Escape") {
      hideAssist();
      e.preventDefault();
      return;
    }
  }
  if (e.key === "Enter" || e.key === "Tab") {
    e.preventDefault();
    commit(e.key === "Enter" ? (e.shiftKey ? -1 : 1) : 0, e.key === "Tab" ? (e.shiftKey ? -1 : 1) : 0);
  } else if (e.key === "Escape") {
    e.preventDefault();
    cancelEditing();
  }
});

// ---------------------------------------------------------------------------------------------
// Keys of the grid, the context menu, and the commands they share

const commands = {
  copy() {
    state.clip = norm(state.sel);
    setStatus(`copied ${rangeText(state.clip)}`);
    renderOverlays();
  },
  async paste() {
    if (!state.clip) return;
    await edit("api/copy", { source: rangeText(state.clip), target: cellId(state.sel.r, state.sel.c) });
  },
  undo: () => edit("api/undo", {}),
  redo: () => edit("api/redo", {}),
  async save() {
    const { ok, data } = await api("POST", "api/save", {});
    if (ok) { setStatus(`saved ${data.saved}`); applyInfo(data); } else setMessage(data.error);
  },
  insertRowAbove: () => edit("api/edit", { op: "insert_rows", at: norm(state.sel).r + 1, count: 1 }),
  insertRowBelow: () => edit("api/edit", { op: "insert_rows", at: norm(state.sel).r2 + 2, count: 1 }),
  deleteRows: () => { const s = norm(state.sel); return edit("api/edit", { op: "delete_rows", at: s.r + 1, count: s.r2 - s.r + 1 }); },
  insertColLeft: () => edit("api/edit", { op: "insert_cols", at: norm(state.sel).c + 1, count: 1 }),
  insertColRight: () => edit("api/edit", { op: "insert_cols", at: norm(state.sel).c2 + 2, count: 1 }),
  deleteCols: () => { const s = norm(state.sel); return edit("api/edit", { op: "delete_cols", at: s.c + 1, count: s.c2 - s.c + 1 }); },
  clear: () => setSelection(""),
};

const MENU = [
  ["Insert row above", "insertRowAbove"], ["Insert row below", "insertRowBelow"], ["Delete row", "deleteRows"],
  ["Insert column left", "insertColLeft"], ["Insert column right", "insertColRight"], ["Delete column", "deleteCols"],
  ["Copy", "copy"], ["Paste", "paste"], ["Clear", "clear"],
];

function openMenu(x, y) {
  const menu = $("menu");
  menu.replaceChildren(...MENU.map(([label, command]) => {
    const li = document.createElement("li");
    li.textContent = label;
    li.dataset.command = command;
    li.addEventListener("click", () => { closeMenu(); commands[command](); });
    return li;
  }));
  menu.hidden = false;
  // Kept inside the window, opening upwards or leftwards near its edges.
  menu.style.left = Math.max(0, Math.min(x, window.innerWidth - menu.offsetWidth)) + "px";
  menu.style.top = Math.max(0, Math.min(y, window.innerHeight - menu.offsetHeight)) + "px";
}
function closeMenu() { $("menu").hidden = true; }

grid.addEventListener("contextmenu", (event) => {
  event.preventDefault();
  const at = cellAt(event), s = norm(state.sel);
  if (at.r < s.r || at.r > s.r2 || at.c < s.c || at.c > s.c2) select(at.r, at.c, false);
  openMenu(event.clientX, event.clientY);
});
window.addEventListener("mousedown", (e) => { if (!$("menu").contains(e.target)) closeMenu(); });

grid.addEventListener("keydown", (e) => {
  const ctrl = e.ctrlKey || e.metaKey;
  const moves = { ArrowUp: [-1, 0], ArrowDown: [1, 0], ArrowLeft: [0, -1], ArrowRight: [0, 1] };
  const at = e.shiftKey ? { r: state.sel.r2, c: state.sel.c2 } : state.sel;
  if (moves[e.key] && !ctrl) {
    select(at.r + moves[e.key][0], at.c + moves[e.key][1], e.shiftKey);
  } else if (e.key === "PageDown" || e.key === "PageUp") {
    const page = Math.floor(grid.clientHeight / ROW_H) * (e.key === "PageDown" ? 1 : -1);
    select(state.sel.r + page, state.sel.c, false);
  } else if (e.key === "Home") {
    select(ctrl ? 0 : state.sel.r, 0, false);
  } else if (ctrl && e.key === "End") {
    select(state.info.rows - 1, state.sel.c, false);
  } else if (ctrl && (e.key === "c" || e.key === "C")) {
    commands.copy();
  } else if (ctrl && (e.key === "v" || e.key === "V")) {
    commands.paste();
  } else if (ctrl && !e.shiftKey && (e.key === "z" || e.key === "Z")) {
    commands.undo();
  } else if (ctrl && (e.key === "y" || e.key === "Y" || (e.shiftKey && (e.key === "z" || e.key === "Z")))) {
    commands.redo();
  } else if (e.key === "Enter" || e.key === "F2") {
    startEditing(null);
  } else if (e.key === "Delete" || e.key === "Backspace") {
    commands.clear();
  } else if (e.key.length === 1 && !ctrl && !e.altKey) {
    startEditing(e.key);
  } else {
    return;
  }
  e.preventDefault();
});

document.addEventListener("keydown", (e) => {
  if ((e.ctrlKey || e.metaKey) && (e.key === "s" || e.key === "S")) {
    e.preventDefault();
    commands.save();
  }
});
$("undo").addEventListener("click", () => commands.undo());
$("redo").addEventListener("click", () => commands.redo());
$("save").addEventListener("click", () => commands.save());

// Another page on the same sheet (or a second tab) may change it: follow its version.
setInterval(() => { if (!state.editing && !document.hidden) refreshInfo(); }, 2000);

refreshInfo().then(() => { grid.focus(); render(); });
