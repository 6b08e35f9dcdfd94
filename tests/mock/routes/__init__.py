"""Route modules: every module in this folder is imported at start-up.

Add a server by adding a module that registers its routes with
mock_core.route; see basic.py for the form.
"""

import importlib
import pkgutil


def load_all():
    for info in sorted(pkgutil.iter_modules(__path__), key=lambda i: i.name):
        importlib.import_module(__name__ + "." + info.name)
