/* Hover tips for the temperature chart. */
(function () {
  window.__tempchartTooltip = true;
})();
