// Drives automobile-guida's page in headless Chromium through the DevTools protocol, on a
// pipe (--remote-debugging-pipe: no port, no WebSocket, nothing from npm), for the page's
// tests and its benchmark:
//   node pagina.mjs CHROMIUM PROFILE PAGE MODE ARGUMENT...
// CHROMIUM is the browser, PROFILE a new empty folder for its profile, PAGE the page's
// file. The modes:
//   replay SCRIPT EXPECTED [http]  runs the file SCRIPT through the page's file input, and
//       prints the car's text and the errors as the page shows them into EXPECTED.out,
//       EXPECTED.err and EXPECTED.together (the two in the page's order); from file://,
//       or from a static server on 127.0.0.1 with "http"
//   type STEPS SCREENSHOT  types each line of the JSON file STEPS with the keyboard
//       ({"keys": [...]} for other keys, {"paste": TEXT} pastes, {"click": ID} clicks
//       the element ID, {"reload": true} reloads the page), and after each writes what
//       the console shows
//       and the state picture; then a screenshot to SCREENSHOT; all as JSON on stdout
//   layout WIDTH HEIGHT SCREENSHOT  pastes 30 lines at 1366x900, then shows the page at
//       WIDTH x HEIGHT (as a phone below 600), and prints as JSON how wide the page is
//       against the screen, where the picture and the input line are, and whether the
//       console shows its newest line; then a screenshot to SCREENSHOT
//   bench SCRIPT        prints the page's start-up time and its time to run SCRIPT, in ms
//   bench-paste SCRIPT  prints the page's time to run SCRIPT through its file input, and
//       then, on a new car, to run the same text pasted into its input line and show it
//       (up to the next frame), in ms
// Every mode fails when the page asks for anything but itself, or logs an error.
import { spawn } from "node:child_process";
import { createServer } from "node:http";
import { readFileSync, writeFileSync } from "node:fs";
import { basename, resolve } from "node:path";
import { pathToFileURL } from "node:url";

const [chromium, profile, page, mode, ...rest] = process.argv.slice(2);
const timeoutMs = 60000;

function die(message) {
  process.stderr.write(`${message}\n`);
  process.exit(1);
}

// The browser, with the protocol's messages on its file descriptors 3 (in) and 4 (out),
// each a JSON text ended by a NUL byte.
class Browser {
  constructor() {
    const flags = ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
      "--disable-background-networking", "--disable-component-update", "--disable-sync",
      "--remote-debugging-pipe", `--user-data-dir=${profile}`, "--window-size=1280,900",
      "about:blank"];
    if (process.getuid && process.getuid() === 0) flags.unshift("--no-sandbox");  // root: no sandbox runs
    this.process = spawn(chromium, flags, { stdio: ["ignore", "ignore", "pipe", "pipe", "pipe"] });
    this.log = "";
    this.process.stderr.on("data", (chunk) => { this.log += chunk; });
    this.process.on("exit", (code) => {
      if (!this.closing) die(`Chromium ended (exit ${code}):\n${this.log}`);
    });
    this.next = 1;
    this.waiting = new Map();
    this.listeners = [];
    let buffer = Buffer.alloc(0);
    this.process.stdio[4].on("data", (chunk) => {
      buffer = Buffer.concat([buffer, chunk]);
      let end;
      while ((end = buffer.indexOf(0)) !== -1) {
        const message = JSON.parse(buffer.subarray(0, end).toString("utf8"));
        buffer = buffer.subarray(end + 1);
        if (message.id !== undefined) {
          const { resolve: done, reject, method } = this.waiting.get(message.id);
          this.waiting.delete(message.id);
          if (message.error) reject(new Error(`${method}: ${message.error.message}`));
          else done(message.result);
        } else {
          for (const listener of this.listeners) listener(message);
        }
      }
    });
  }

  send(method, params = {}, sessionId = undefined) {
    const id = this.next++;
    this.process.stdio[3].write(`${JSON.stringify({ id, method, params, sessionId })}\0`);
    return new Promise((done, reject) => this.waiting.set(id, { resolve: done, reject, method }));
  }

  close() {
    this.closing = true;
    this.process.kill();
  }
}

// A tab on the page at `url`, ready once the page's program has loaded.
async function openPage(browser, url) {
  const { targetId } = await browser.send("Target.createTarget", { url: "about:blank" });
  const { sessionId } = await browser.send("Target.attachToTarget", { targetId, flatten: true });
  const tab = {
    problems: [],
    send: (method, params) => browser.send(method, params, sessionId),
  };
  browser.listeners.push((message) => {
    if (message.sessionId !== sessionId) return;
    const { method, params } = message;
    if (method === "Network.requestWillBeSent") {
      const asked = params.request.url;
      if (asked !== url && !asked.startsWith("data:")) tab.problems.push(`the page asked for ${asked}`);
    } else if (method === "Runtime.exceptionThrown") {
      tab.problems.push(`a script error: ${JSON.stringify(params.exceptionDetails)}`);
    } else if (method === "Runtime.consoleAPICalled" && params.type === "error") {
      tab.problems.push(`the page logged an error: ${JSON.stringify(params.args)}`);
    } else if (method === "Log.entryAdded" && params.entry.level === "error") {
      tab.problems.push(`the browser logged an error: ${params.entry.text}`);
    }
  });
  await tab.send("Network.enable");
  await tab.send("Runtime.enable");
  await tab.send("Log.enable");
  await tab.send("Page.enable");
  const started = performance.now();
  await tab.send("Page.navigate", { url });
  await until(tab, "document.body && document.body.dataset.pronta === '1'");
  tab.startupMs = performance.now() - started;
  return tab;
}

async function evaluate(tab, expression) {
  const { result, exceptionDetails } = await tab.send("Runtime.evaluate",
    { expression, returnByValue: true, awaitPromise: true });
  if (exceptionDetails) throw new Error(`${expression}: ${JSON.stringify(exceptionDetails)}`);
  return result.value;
}

// Waits until `expression` is true in the page.
async function until(tab, expression) {
  const deadline = performance.now() + timeoutMs;
  while (!(await evaluate(tab, `Boolean(${expression})`))) {
    if (performance.now() > deadline) {
      throw new Error(`the page never made this true: ${expression}\n${tab.problems.join("\n")}`);
    }
    await new Promise((done) => setTimeout(done, 10));
  }
}

// Runs the file `script` through the page's file input, as a learner picks one.
async function runFile(tab, script) {
  const before = await evaluate(tab, "Number(document.body.dataset.fileEseguiti || 0)");
  const { root } = await tab.send("DOM.getDocument");
  const { nodeId } = await tab.send("DOM.querySelector", { nodeId: root.nodeId, selector: "#file" });
  await tab.send("DOM.setFileInputFiles", { nodeId, files: [resolve(script)] });
  await until(tab, `Number(document.body.dataset.fileEseguiti || 0) > ${before}`);
}

// What the console shows of each kind, joined in the page's order.
const shown = (kinds) => `Array.from(document.querySelectorAll(${JSON.stringify(kinds)}))` +
  ".map((e) => e.textContent).join('')";

// The state picture, as its elements hold it.
const picture = `({
  marcia: Number(document.getElementById("marce").dataset.valore),
  marciaInserita: Array.from(document.querySelectorAll("#marce .inserita")).map((e) => e.textContent),
  litri: Number(document.getElementById("indicatore").dataset.valore),
  livello: document.getElementById("livello").style.width,
  motore: document.getElementById("motore").textContent,
  luce: document.getElementById("motore").dataset.valore,
  rifiuto: document.getElementById("rifiuto").textContent,
  finita: guida.finita,
})`;

// Pastes `text` into the input line, as the browser hands a paste to the page.
async function paste(tab, text) {
  await evaluate(tab, `(() => {
    const data = new DataTransfer();
    data.setData("text/plain", ${JSON.stringify(text)});
    document.getElementById("riga").dispatchEvent(
      new ClipboardEvent("paste", { clipboardData: data, bubbles: true, cancelable: true }));
  })()`);
}

async function key(tab, name) {
  const codes = { Enter: 13, ArrowUp: 38, ArrowDown: 40 };
  const event = { key: name, code: name, windowsVirtualKeyCode: codes[name] };
  if (name === "Ctrl-D") Object.assign(event, { key: "d", code: "KeyD", modifiers: 2, windowsVirtualKeyCode: 68 });
  await tab.send("Input.dispatchKeyEvent", { type: "rawKeyDown", ...event });
  await tab.send("Input.dispatchKeyEvent", { type: "keyUp", ...event });
}

async function typeText(tab, text) {
  for (const character of text) {
    await tab.send("Input.dispatchKeyEvent", { type: "keyDown", text: character, key: character });
    await tab.send("Input.dispatchKeyEvent", { type: "keyUp", key: character });
  }
}

// Serves the page alone, as any static server would; server.asked lists the paths asked.
async function serve(file) {
  const body = readFileSync(file);
  const server = createServer((request, response) => {
    server.asked.push(request.url);
    response.writeHead(200, { "Content-Type": "text/html; charset=utf-8" });
    response.end(body);
  });
  server.asked = [];
  await new Promise((done) => server.listen(0, "127.0.0.1", done));
  return { server, url: `http://127.0.0.1:${server.address().port}/${basename(file)}` };
}

async function main() {
  const browser = new Browser();
  let server;
  try {
    let url = pathToFileURL(resolve(page)).href;
    if (mode === "replay" && rest[2] === "http") ({ server, url } = await serve(page));
    const tab = await openPage(browser, url);
    if (mode === "replay") {
      const [script, expected] = rest;
      await runFile(tab, script);
      writeFileSync(`${expected}.out`, await evaluate(tab, shown(".uscita")));
      // The errors, and the notes that standard error gets too (avviso).
      writeFileSync(`${expected}.err`, await evaluate(tab, shown(".errore, .avviso")));
      writeFileSync(`${expected}.together`, await evaluate(tab, shown(".uscita, .errore, .avviso")));
      if (server) {
        // The page's own policy refuses a request that its code did not make: a script
        // that got into the page could not send the session to its own server either.
        const probe = "/richiesta-non-fatta-dalla-pagina";
        const sent = await evaluate(tab, `fetch(${JSON.stringify(probe)}).then(() => "sent", () => "refused")`);
        if (sent !== "refused" || server.asked.includes(probe)) {
          tab.problems.push(`a request to the page's own server was ${sent}: its Content-Security-Policy lets it through`);
        }
        // What the refusal logs is the policy at work, not a fault of the page.
        tab.problems = tab.problems.filter((problem) => !problem.includes(probe));
      }
    } else if (mode === "type") {
      const [steps, screenshot] = rest;
      await tab.send("Emulation.setDeviceMetricsOverride",
        { width: 1280, height: 900, deviceScaleFactor: 1, mobile: false });
      await evaluate(tab, "document.getElementById('riga').focus()");
      const report = [{ picture: await evaluate(tab, picture) }];
      for (const step of JSON.parse(readFileSync(steps, "utf8"))) {
        if (typeof step === "string") {
          await typeText(tab, step);
          await key(tab, "Enter");
        } else if (step.paste !== undefined) {
          await paste(tab, step.paste);
        } else if (step.click) {
          await evaluate(tab, `document.getElementById(${JSON.stringify(step.click)}).click()`);
        } else if (step.reload) {
          await evaluate(tab, "delete document.body.dataset.pronta");
          await tab.send("Page.reload");
          await until(tab, "document.body && document.body.dataset.pronta === '1'");
          await evaluate(tab, "document.getElementById('riga').focus()");
        } else {
          for (const name of step.keys) await key(tab, name);
        }
        report.push({
          step,
          input: await evaluate(tab, "document.getElementById('riga').value"),
          console: await evaluate(tab, shown("#console > :not(.benvenuto):not(.nota)")),
          uscita: await evaluate(tab, shown(".uscita, .a-capo")),
          picture: await evaluate(tab, picture),
        });
      }
      const { data } = await tab.send("Page.captureScreenshot", { format: "png" });
      writeFileSync(screenshot, Buffer.from(data, "base64"));
      process.stdout.write(`${JSON.stringify(report, null, 1)}\n`);
    } else if (mode === "bench") {
      const started = performance.now();
      await runFile(tab, rest[0]);
      const runMs = performance.now() - started;
      process.stdout.write(`${tab.startupMs.toFixed(0)} ${runMs.toFixed(0)}\n`);
    } else if (mode === "layout") {
      const [width, height, screenshot] = rest;
      await tab.send("Emulation.setDeviceMetricsOverride",
        { width: 1366, height: 900, deviceScaleFactor: 1, mobile: false });
      const lines = Array.from({ length: 10 }, () => "SetSerbatoio(5)\nSaliMarcia()\nGetSerbatoio()").join("\n");
      await paste(tab, `${lines}\n`);
      const phone = Number(width) < 600;
      await tab.send("Emulation.setDeviceMetricsOverride",
        { width: Number(width), height: Number(height), deviceScaleFactor: 1, mobile: phone });
      await evaluate(tab, "document.getElementById('riga').focus()");
      await evaluate(tab, "new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)))");
      const report = await evaluate(tab, `(() => {
        const rect = (id) => document.getElementById(id).getBoundingClientRect();
        const c = document.getElementById("console");
        return {
          scrollWidth: document.documentElement.scrollWidth, innerWidth: window.innerWidth,
          innerHeight: window.innerHeight, statoTop: rect("stato").top, statoBottom: rect("stato").bottom,
          rigaBottom: rect("riga").bottom, ricominciaHeight: rect("ricomincia").height,
          newestShown: c.scrollTop + c.clientHeight >= c.scrollHeight - 2,
        };
      })()`);
      const { data } = await tab.send("Page.captureScreenshot", { format: "png" });
      writeFileSync(screenshot, Buffer.from(data, "base64"));
      process.stdout.write(`${JSON.stringify(report)}\n`);
    } else if (mode === "bench-paste") {
      let started = performance.now();
      await runFile(tab, rest[0]);
      const fileMs = performance.now() - started;
      await evaluate(tab, "document.getElementById('ricomincia').click()");
      started = performance.now();
      await paste(tab, readFileSync(rest[0], "utf8"));
      // Until the console is laid out and the next frame drawn.
      await evaluate(tab, `new Promise((done) => { void document.getElementById("console").scrollHeight;
        requestAnimationFrame(() => setTimeout(done, 0)); })`);
      const pasteMs = performance.now() - started;
      process.stdout.write(`${fileMs.toFixed(0)} ${pasteMs.toFixed(0)}\n`);
    } else {
      throw new Error(`unknown mode ${mode}`);
    }
    if (tab.problems.length > 0) throw new Error(tab.problems.join("\n"));
  } finally {
    browser.close();
    if (server) server.close();
  }
}

main().catch((error) => die(error.stack || String(error)));
