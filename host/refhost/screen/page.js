// The table as a page: everything is drawn on one canvas in whole pixels, so that a screenshot
// reads back exactly. Each field carries two small squares of its own key colour at opposite
// corners; the reader finds the fields from them, and the click targets are the same boxes.
"use strict";
const canvas = document.getElementById("t");
// Set from here: the page's own policy allows no inline style.
for (const el of [document.documentElement, document.body]) {
  el.style.margin = "0"; el.style.padding = "0"; el.style.overflow = "hidden";
}
canvas.style.display = "block";
const ctx = canvas.getContext("2d");
let drawn = 0;          // the serial of the state on the screen: a late answer is older
let layout = {};        // {id, dot, fields: [{name, x, y, w, h, key, action}], glyphs, ...}

async function fetchLayout() {
  const r = await fetch("/layout");
  return r.json();
}

function key(ctx, field, d) {
  const [r, g, b] = field.key;
  ctx.fillStyle = `rgb(${r},${g},${b})`;
  ctx.fillRect(field.x, field.y, d, d);
  ctx.fillRect(field.x + field.w - d, field.y + field.h - d, d, d);
}

function label(ctx, field, d, colour) {
  ctx.fillStyle = colour;
  ctx.font = `${Math.round(3.3 * d)}px sans-serif`;
  ctx.textAlign = "right"; ctx.textBaseline = "bottom";
  ctx.fillText(field.label, field.x + field.w - 2 * d, field.y + field.h - d);
}

function text(ctx, field, d, s, glyphs, ink) {
  const x0 = field.x + 2 * d, y0 = field.y + 2 * d;
  ctx.fillStyle = ink;
  for (let i = 0; i < Math.min(s.length, field.cells); i++) {
    const rows = glyphs[s[i]];
    if (!rows) continue;
    for (let row = 0; row < 7; row++)
      for (let col = 0; col < 5; col++)
        if (rows[row][col] === "#")
          ctx.fillRect(x0 + (6 * i + col) * d, y0 + row * d, d, d);
  }
}

function draw(L, state) {
  if (state.serial <= drawn) return;
  drawn = state.serial;
  const d = L.dot, P = L.palette;
  if (canvas.width !== window.innerWidth || canvas.height !== window.innerHeight) {
    canvas.width = window.innerWidth; canvas.height = window.innerHeight;
  }
  ctx.fillStyle = state.theme === "light" ? P.light_background : P.background;
  ctx.fillRect(0, 0, canvas.width, canvas.height);
  for (const f of L.fields) {
    let fill = P.field, s = state.text[f.name] || "";
    if (f.name.startsWith("swatch_")) fill = P[f.name.slice(7)];
    else if (f.name === "signal") fill = P[state.phase];
    else if (f.name === "strip") s = L.strip;
    else if (f.action) fill = state.selected === f.name ? P.selected : P.button;
    ctx.fillStyle = fill;
    ctx.fillRect(f.x, f.y, f.w, f.h);
    key(ctx, f, d);
    if (f.label) label(ctx, f, d, P.label);     // first, so that the value's dots cover it
    if (s) text(ctx, f, d, s, L.glyphs, P.ink);
  }
}

async function tick() {
  try {
    const r = await fetch("/state", {cache: "no-store"});
    const state = await r.json();
    if (!layout.fields || state.layout_id !== layout.id) layout = await fetchLayout();
    draw(layout, state);
  } catch (e) { /* the session is ending; the next tick tries again */ }
  setTimeout(tick, 25);
}

canvas.addEventListener("click", async (ev) => {
  if (!layout.fields) return;
  const f = layout.fields.find(f => f.action && ev.clientX >= f.x && ev.clientX < f.x + f.w
                                   && ev.clientY >= f.y && ev.clientY < f.y + f.h);
  if (!f) return;
  const r = await fetch("/click", {method: "POST", headers: {"content-type": "application/json"},
                                   body: JSON.stringify(f.action)});
  if (r.ok) draw(layout, await r.json());
});

tick();
