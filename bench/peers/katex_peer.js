#!/usr/bin/env node
// Peer figure: KaTeX laying out the labels of labels.tsv (third column).
//
// KaTeX has no measuring call; renderToString (parse, layout, HTML/MathML text) is its whole
// layout step, so that is what is timed, per label. KaTeX keeps no cache between calls.
// Install it outside the repository and point NODE_PATH at it:
//   mkdir -p /tmp/peers && (cd /tmp/peers && npm install katex)
//   NODE_PATH=/tmp/peers/node_modules node bench/peers/katex_peer.js [seconds-per-label]
"use strict";
const fs = require("fs");
const path = require("path");
const katex = require("katex");

const budget = Number(process.argv[2] || 1);
const labels = fs
  .readFileSync(path.join(__dirname, "labels.tsv"), "utf8")
  .split("\n")
  .filter((line) => line && !line.startsWith("#"))
  .map((line) => line.split("\t")[2]);

let total = 0;
for (const text of labels) {
  // Warm-up: let the JIT settle before timing.
  for (let i = 0; i < 2000; ++i) katex.renderToString(text);
  let n = 0;
  const start = process.hrtime.bigint();
  let elapsed = 0;
  do {
    for (let i = 0; i < 100; ++i) katex.renderToString(text);
    n += 100;
    elapsed = Number(process.hrtime.bigint() - start) / 1e9;
  } while (elapsed < budget);
  const per = elapsed / n;
  total += per;
  console.log(`${(per * 1e6).toFixed(1).padStart(12)} us  ${text}`);
}
console.log(`${((total / labels.length) * 1e6).toFixed(1).padStart(12)} us  mean per label ` +
            `(KaTeX ${katex.version}, node ${process.version})`);
