"use strict";

// Taken once: without the shell's bridge the script ends here and the loading step stays.
const invoke = window.__LURDEK__.core.invoke.bind(window.__LURDEK__.core);

// The address that "Ja, Stavrik öffnen" sends: the text whose check showed the business.
let confirmedAddress = "";

function element(id) {
  return document.getElementById(id);
}

function isText(value) {
  return typeof value === "string" && value !== "";
}

// The text of a rejection, whatever it holds; the program's sentences arrive as plain strings.
function reasonText(reason) {
  if (typeof reason === "string") {
    return reason;
  }
  if (reason !== null && typeof reason === "object" && typeof reason.message === "string") {
    return reason.message;
  }
  return String(reason);
}

function show(step) {
  for (const section of document.querySelectorAll(".step")) {
    section.hidden = section.id !== step;
  }
  const shown = element(step);
  const controls = shown ? Array.from(shown.querySelectorAll("input, button")) : [];
  const target = controls.find((control) => control.tagName === "INPUT" || !control.disabled);
  if (target) {
    target.focus();
  }
}

function setMessage(id, text) {
  const target = element(id);
  const empty = text === undefined || text === null || text === "";
  target.textContent = empty ? "" : String(text);
  target.hidden = empty;
}

function setBusy(button, busy, label) {
  button.disabled = busy;
  button.textContent = label;
}

function resume() {
  show("loading");
  invoke("resume").then(
    (answer) => {
      const state = answer !== null && typeof answer === "object" ? answer.state : undefined;
      if (state === "setup") {
        show("setup");
      } else if (state === "offline") {
        setMessage("offline-message", answer.message);
        show("offline");
      } else if (state === "update") {
        setMessage("update-message", answer.message);
        show("update");
      }
      // "opening" and anything else: the loading step stays while the Stavrik replaces the page.
    },
    (reason) => {
      setMessage("offline-message", reasonText(reason));
      show("offline");
    },
  );
}

function showBusiness(business) {
  element("business-name").textContent = business.brand_name;
  element("business-demo").hidden = business.demo !== true;

  // The logo shows only once it has loaded, so an earlier answer's logo never appears.
  const logo = element("business-logo");
  logo.hidden = true;
  logo.onload = null;
  logo.onerror = null;
  logo.removeAttribute("src");
  if (isText(business.logo_url)) {
    logo.onload = () => {
      logo.hidden = false;
    };
    logo.onerror = () => {
      logo.hidden = true;
    };
    logo.src = business.logo_url;
  }

  setMessage("confirm-update", business.update);
  element("confirm-error").hidden = true;
  element("connect").disabled = isText(business.update);
  show("confirm");
}

function checkAddress(event) {
  event.preventDefault();
  const field = element("address");
  const check = element("check");
  element("address-error").hidden = true;
  setBusy(check, true, "Wird geprüft …");
  // Kept: the field stays editable while the check runs, and connect must open the business shown.
  const input = field.value;
  invoke("check_address", { input })
    .then(
      (business) => {
        confirmedAddress = input;
        showBusiness(business);
      },
      (reason) => {
        setMessage("address-error", reasonText(reason));
        field.focus();
      },
    )
    .finally(() => {
      setBusy(check, false, "Weiter");
    });
}

function connect() {
  const button = element("connect");
  element("confirm-error").hidden = true;
  setBusy(button, true, "Wird geöffnet …");
  invoke("connect", { input: confirmedAddress }).then(
    () => {
      show("loading");
    },
    (reason) => {
      setMessage("confirm-error", reasonText(reason));
      setBusy(button, false, "Ja, Stavrik öffnen");
    },
  );
}

element("address-form").addEventListener("submit", checkAddress);
element("connect").addEventListener("click", connect);
element("back").addEventListener("click", () => show("setup"));
element("retry").addEventListener("click", resume);
element("other").addEventListener("click", () => show("setup"));
// Shown again from the page cache (the Stavrik went back in history): start over from the markup.
window.addEventListener("pageshow", (event) => {
  if (event.persisted) {
    location.reload();
  }
});
resume();
