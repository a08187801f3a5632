// Injected into the program's own top-level pages, in the page's world: the bridge the web UI uses.
//   window.__LUMENO_IPC__.invoke(command, args) -> Promise (rejects with the error text itself)
//   window.__LUMENO_IPC__.listen(event, handler) -> Promise of an unlisten function
//   window.__LUMENO_DESKTOP__ === true
(() => {
  "use strict";
  if (window.__LUMENO_IPC__) return;

  let nextId = 1;
  const pending = new Map();
  const listeners = new Map();

  document.addEventListener("lumeno-ipc:reply", (event) => {
    let reply;
    try {
      reply = JSON.parse(event.detail);
    } catch {
      return;
    }
    const call = pending.get(reply.id);
    if (!call) return;
    pending.delete(reply.id);
    if (reply.ok) call.resolve(reply.value);
    else call.reject(reply.error);
  });

  document.addEventListener("lumeno-ipc:event", (event) => {
    let message;
    try {
      message = JSON.parse(event.detail);
    } catch {
      return;
    }
    const handlers = listeners.get(message.event);
    if (!handlers) return;
    for (const handler of [...handlers]) {
      try {
        handler(message.payload);
      } catch (error) {
        console.error(error);
      }
    }
  });

  // Text with an unpaired UTF-16 surrogate has no UTF-8 form, so native code could not read the
  // call at all. It is refused here, naming the argument it sits in, like any other bad argument.
  class IllFormedText extends Error {}
  const wellFormed = (text) => typeof text.isWellFormed !== "function" || text.isWellFormed();
  const serialise = (request) => {
    let args;
    let argument;
    return JSON.stringify(request, function (key, value) {
      if (this === request && key === "args") args = value;
      else if (this === args) argument = key;
      if (!wellFormed(key) || (typeof value === "string" && !wellFormed(value))) {
        throw new IllFormedText(this === request ? key : argument);
      }
      return value;
    });
  };

  const invoke = (command, args) =>
    new Promise((resolve, reject) => {
      const id = nextId++;
      const cmd = String(command);
      let request;
      try {
        // Binary payloads are announced, not sent: no command of the program takes one.
        const bytes = args instanceof ArrayBuffer || ArrayBuffer.isView(args);
        request = serialise(bytes ? { id, cmd, payload: "bytes" } : { id, cmd, args: args === undefined ? {} : args });
      } catch (error) {
        if (!(error instanceof IllFormedText)) reject(String(error && error.message || error));
        else if (error.message === "cmd") reject(`Command ${cmd} not found`);
        else reject(`invalid args \`${error.message}\` for command \`${cmd}\`: not well-formed Unicode text (an unpaired surrogate)`);
        return;
      }
      pending.set(id, { resolve, reject });
      document.dispatchEvent(new CustomEvent("lumeno-ipc:request", { detail: request }));
    });

  const listen = (event, handler) => {
    const name = String(event);
    if (!listeners.has(name)) listeners.set(name, new Set());
    const wrapped = (payload) => handler(payload);
    listeners.get(name).add(wrapped);
    return Promise.resolve(() => {
      const set = listeners.get(name);
      if (set) set.delete(wrapped);
    });
  };

  Object.defineProperty(window, "__LUMENO_IPC__", { value: Object.freeze({ invoke, listen }) });
  Object.defineProperty(window, "__LUMENO_DESKTOP__", { value: true });
})();
