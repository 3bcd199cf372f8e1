// A module script with the attributes the page's build writes.
window.moduleRan = true;
