// Element Plus's CommonJS build (see vitest.config.ts) require()s @vueuse/core, an ES module, and
// that in turn imports Vue's ES entry. Node 20 fails such a require with "request for './index.js'
// is not in cache" when the same module graph is still being linked by an import elsewhere in the
// worker, which happens now and then on a busy machine. Loading the graph once, before any test
// file of the worker runs, leaves every later require an already evaluated module.
import '@vueuse/core'
import 'element-plus'
