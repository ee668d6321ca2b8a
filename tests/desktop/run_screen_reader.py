#!/usr/bin/python3
# Runs the screen reader as a person's desktop would, but with no speech device: what it
# would say is written to its debug log, one line at a time, so that a test reading the log
# sees each "SPEECH OUTPUT" line as soon as it is said.
#
#   run_screen_reader.py PREFERENCES-FOLDER LOG-FILE

import ctypes
import signal
import sys

# It ends with the test that started it, even one that did not get to stop it (its own
# shutdown would wait on a bus that is gone).
PR_SET_PDEATHSIG = 1
ctypes.CDLL(None, use_errno=True).prctl(PR_SET_PDEATHSIG, signal.SIGKILL)

from orca import debug  # noqa: E402

preferences, log = sys.argv[1], sys.argv[2]
debug.debugLevel = debug.LEVEL_INFO
debug.debugFile = open(log, "w", buffering=1)

from orca import orca  # noqa: E402

manager = orca.getSettingsManager()
# No speech server: the speech module then logs what it would have said, and nothing else.
manager.activate(preferences, {"speechServerFactory": "no-speech-device", "speechFactoryModules": [], "enableBraille": False})
sys.path.insert(0, manager.getPrefsDir())
sys.exit(orca.main())
