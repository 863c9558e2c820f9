"""The module's tests run against the build's library ($KELVANE_LIBRARY) with
the shipped base as the default one ($KELVANE_BASE), and no user's or
machine's base in the way."""
import atexit
import os
import shutil
import tempfile

import pytest

SHIPPED_BASE = os.environ["KELVANE_SHIPPED_BASE"]
CLI = os.environ["KELVANE_CLI"]

# Before the module is imported anywhere: its default base is opened once.
os.environ["KELVANE_BASE"] = SHIPPED_BASE
os.environ["XDG_CONFIG_HOME"] = tempfile.mkdtemp(prefix="kelvane-config-")
atexit.register(shutil.rmtree, os.environ["XDG_CONFIG_HOME"], True)


@pytest.fixture
def shipped_base():
    return SHIPPED_BASE


@pytest.fixture
def cli():
    return CLI
