"""Loads the sample's generators (scripts/make-sample*.py) into one another as modules: their names
have hyphens, which `import` does not take. The writers they share are make-sample.py's."""
import importlib.util
import os

HERE = os.path.dirname(os.path.abspath(__file__))


def load(name, file):
    """A fresh module called `name`, run from scripts/`file`."""
    spec = importlib.util.spec_from_file_location(name, os.path.join(HERE, file))
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module
