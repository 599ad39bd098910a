# Helpers to build plugin libraries the way the plugin manager finds and
# loads them. Filled in together with the plugin manager.
