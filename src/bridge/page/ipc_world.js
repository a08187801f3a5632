// Injected into the program's own top-level pages, in the isolated script world "lumeno": the only
// code that can reach the native message handler. Page scripts and frames live in other worlds and
// talk to it only through DOM events that carry JSON strings.
(() => {
  "use strict";
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.lumeno;
  if (!handler) return;

  const send = (type, json) => document.dispatchEvent(new CustomEvent(type, { detail: json }));

  document.addEventListener("lumeno-ipc:request", (event) => {
    const request = event.detail;
    if (typeof request !== "string") return;
    let id;
    try {
      id = JSON.parse(request).id;
    } catch {
      return;
    }
    // The native side answers with a JSON string {id, ok, value|error}; a rejection here means the
    // message never got an answer at all (for example the page is being torn down). The answer
    // belongs to this request whatever id it carries: one the native side could not read the id
    // of (a request it could not parse) still settles the call that sent it.
    handler.postMessage(request).then(
      (reply) => {
        const text = String(reply);
        // The native side writes the id first; a large answer (a folder scan) is not parsed here.
        if (text.startsWith(`{"id":${JSON.stringify(id)},`)) {
          send("lumeno-ipc:reply", text);
          return;
        }
        let answer;
        try {
          answer = JSON.parse(text);
        } catch {
          answer = null;
        }
        if (answer === null || typeof answer !== "object") answer = { ok: false, error: "unreadable IPC reply" };
        send("lumeno-ipc:reply", JSON.stringify({ ...answer, id }));
      },
      (error) => send("lumeno-ipc:reply", JSON.stringify({ id, ok: false, error: String(error && error.message || error) })),
    );
  });

  // Native events arrive here through evaluate-in-world and go on to the page.
  Object.defineProperty(window, "__lumenoDeliverEvent", {
    value: (json) => send("lumeno-ipc:event", json),
  });
})();
