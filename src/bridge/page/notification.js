// Injected into the program's own top-level pages, in the page's world, after the bridge: the
// page's Notification object, backed by the desktop's notifications through the notification
// plugin instead of the webview's own (which has no permission and shows nothing).
//   new Notification(title, { body }) -> posted as a desktop notification
//   Notification.permission -> "granted" | "denied" | "default", from the plugin's state
//   Notification.requestPermission() -> Promise of that state (nothing is ever asked)
(() => {
  "use strict";
  const ipc = window.__LUMENO_IPC__;
  if (!ipc) return;

  const fromState = (state) => (state === "Granted" ? "granted" : state === "Denied" ? "denied" : "default");
  let permission = "default";
  const refresh = () =>
    ipc.invoke("plugin:notification|permission_state", {}).then(
      (state) => (permission = fromState(state)),
      () => permission,
    );

  class Notification extends EventTarget {
    #title;
    #body;

    constructor(title, options = undefined) {
      super();
      if (arguments.length === 0) {
        throw new TypeError("Failed to construct 'Notification': 1 argument required, but only 0 present.");
      }
      this.#title = String(title);
      const body = options && options.body !== undefined && options.body !== null ? String(options.body) : "";
      this.#body = body;
      this.onshow = null;
      this.onerror = null;
      this.onclick = null;
      this.onclose = null;
      const args = body ? { title: this.#title, body } : { title: this.#title };
      ipc.invoke("plugin:notification|notify", args).then(
        () => this.#fire("show"),
        (error) => {
          console.warn("notification not shown:", error);
          this.#fire("error");
        },
      );
    }

    get title() {
      return this.#title;
    }

    get body() {
      return this.#body;
    }

    // Posted notifications are not kept; there is nothing to take back.
    close() {}

    #fire(type) {
      const event = new Event(type);
      const handler = this[`on${type}`];
      if (typeof handler === "function") handler.call(this, event);
      this.dispatchEvent(event);
    }

    static get permission() {
      return permission;
    }

    static requestPermission(callback = undefined) {
      return refresh().then((state) => {
        if (typeof callback === "function") callback(state);
        return state;
      });
    }
  }

  Object.defineProperty(window, "Notification", { value: Notification, writable: true, configurable: true });
  refresh();
})();
