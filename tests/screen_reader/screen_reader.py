"""The running application as a screen reader meets it: the accessibility tree that AT-SPI
hands out (libatspi through GObject introspection, as Orca reads it) and the keyboard through
the X server.

Each run starts the real executable with a fresh home on the current X display, inside a D-Bus
session of its own with the accessibility bus on, so nothing of the desktop that runs the tests
is read or changed.
"""

import json
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

OWN_BUS_MARK = "QV_SCREEN_READER_OWN_BUS"

# What a user operates: each needs a name of its own in its window.
CONTROL_ROLES = {
    Atspi.Role.PUSH_BUTTON,
    Atspi.Role.TOGGLE_BUTTON,
    Atspi.Role.CHECK_BOX,
    Atspi.Role.RADIO_BUTTON,
    Atspi.Role.SLIDER,
    Atspi.Role.SCROLL_BAR,
    Atspi.Role.ENTRY,
    Atspi.Role.TEXT,
    Atspi.Role.PASSWORD_TEXT,
    Atspi.Role.COMBO_BOX,
    Atspi.Role.SPIN_BUTTON,
    Atspi.Role.LINK,
    Atspi.Role.MENU_ITEM,
    Atspi.Role.CHECK_MENU_ITEM,
}
# Controls with an on/off state.
TOGGLE_ROLES = {Atspi.Role.TOGGLE_BUTTON, Atspi.Role.CHECK_BOX, Atspi.Role.CHECK_MENU_ITEM}


def in_own_session(argv):
    """Runs argv again inside a D-Bus session of its own (dbus-run-session), unless this is that
    run; returns the exit status to leave with, or None inside the session."""
    if os.environ.get(OWN_BUS_MARK) == "1":
        return None
    if shutil.which("dbus-run-session") is None:
        print("dbus-run-session is missing (Debian package dbus)", file=sys.stderr)
        return 1
    env = dict(os.environ, **{OWN_BUS_MARK: "1"})
    # The accessibility bus of the desktop that runs the tests must not be reached.
    env.pop("AT_SPI_BUS_ADDRESS", None)
    return subprocess.call(["dbus-run-session", "--", sys.executable] + argv, env=env)


class Node:
    """One accessible object as read once: role, name, states, place in the tree."""

    def __init__(self, accessible, path):
        self.accessible = accessible
        self.role = accessible.get_role()
        self.role_name = accessible.get_role_name()
        self.name = accessible.get_name() or ""
        self.description = accessible.get_description() or ""
        states = accessible.get_state_set()
        self.states = {s for s in states.get_states()}
        self.path = path

    def has(self, state):
        return state in self.states

    @property
    def showing(self):
        return self.has(Atspi.StateType.SHOWING) and self.has(Atspi.StateType.VISIBLE)

    def __str__(self):
        return f"{self.role_name} '{self.name}' at {self.path}"


def walk(accessible, path="", out=None, shown_only=False):
    """Every object under `accessible`, depth first (reading order), as Nodes; with
    `shown_only`, none under an object that is not shown."""
    if out is None:
        out = []
    try:
        node = Node(accessible, path or accessible.get_name())
    except gi.repository.GLib.Error:
        return out  # went away while being read
    out.append(node)
    if shown_only and not node.showing:
        return out
    for index in range(accessible.get_child_count()):
        child = accessible.get_child_at_index(index)
        if child is not None:
            walk(child, f"{node.path}/{index}", out, shown_only)
    return out


def dump(accessible):
    """The tree under `accessible` as text, for a person reading a failure."""
    lines = []
    for node in walk(accessible):
        depth = node.path.count("/")
        marks = " ".join(
            s.value_nick
            for s in (Atspi.StateType.SHOWING, Atspi.StateType.FOCUSED,
                      Atspi.StateType.CHECKABLE, Atspi.StateType.CHECKED)
            if node.has(s))
        lines.append(f"{'  ' * depth}{node.role_name} '{node.name}' [{marks}]")
    return "\n".join(lines)


def extents(node):
    """The node's place in its window (x, y, width, height)."""
    box = node.accessible.get_extents(Atspi.CoordType.WINDOW)
    return (box.x, box.y, box.width, box.height)


def value_of(node):
    """A value control's (minimum, maximum, current value), as a reader reads them."""
    return (Atspi.Value.get_minimum_value(node.accessible),
            Atspi.Value.get_maximum_value(node.accessible),
            Atspi.Value.get_current_value(node.accessible))


def value_faults(node):
    """A slider or scroll bar that does not say its value within its range, as a reader speaks
    it."""
    kind = "a scroll bar" if node.role == Atspi.Role.SCROLL_BAR else "a slider"
    if "Value" not in node.accessible.get_interfaces():
        return [f"{kind} without a value: {node}"]
    low, high, current = value_of(node)
    if not low < high or not low <= current <= high:
        return [f"{kind} without its value and range: {node} reads {current} in {low}..{high}"]
    return []


def reads_as_sentence(name):
    """A name that is a sentence (a hint), not an abbreviation such as "Playhead pos."."""
    return name.rstrip().endswith(".") and len(name.split()) >= 4


def tree_faults(frame, expected_texts=(), toggles=None, hidden=(), dimmed=()):
    """What a screen reader user would miss in one window, or hear wrongly: a control or dialog
    without a name, two shown controls of the same name, a switch or checkbox without its state,
    a slider or scroll bar without its value and range, a control named by its hint (a sentence),
    a shown text not in the tree, a text reported more than once in one place. `toggles` maps the
    names of the window's switches and checkboxes to whether each is on: each must be a toggle (a
    role that has a checked state) in that state.
    `hidden` names texts the window does not show now: none may be reported as showing.
    `dimmed` names controls that cannot be used now: none may be reported as sensitive."""
    faults = []
    nodes = walk(frame)
    controls = [n for n in nodes[1:] if n.role in CONTROL_ROLES]
    for node in controls:
        if not node.name.strip():
            faults.append(f"no name: {node}")
        elif reads_as_sentence(node.name) and node.role != Atspi.Role.LINK:
            # A control is named for what it does; its hint, a sentence, is its description.
            faults.append(f"named by its hint: {node}")
    for node in nodes[1:]:
        if node.role == Atspi.Role.DIALOG and node.showing and not node.name.strip():
            faults.append(f"a dialog without a name: {node}")
        if node.role in (Atspi.Role.SLIDER, Atspi.Role.SCROLL_BAR) and node.showing:
            faults.extend(value_faults(node))
    seen = {}
    for node in controls:
        if not node.showing or not node.name:
            continue
        if node.name in seen:
            faults.append(f"name twice: {node} and {seen[node.name].path}")
        else:
            seen[node.name] = node
    for name, on in (toggles or {}).items():
        found = [n for n in controls if n.name == name]
        if not found:
            faults.append(f"no control named '{name}'")
        elif found[0].role not in TOGGLE_ROLES:
            faults.append(f"a switch or checkbox without its state: {found[0]}")
        elif found[0].has(Atspi.StateType.CHECKED) != on:
            faults.append(f"reads {'off' if on else 'on'} while it is {'on' if on else 'off'}: "
                          f"{found[0]}")
    spoken = [n.name for n in nodes if n.showing]
    for text in expected_texts:
        if not any(text in name for name in spoken):
            faults.append(f"shown text missing from the tree: '{text}'")
    for text in hidden:
        for node in nodes:
            if node.showing and node.name == text:
                faults.append(f"reported as showing while it is hidden: {node}")
    for name in dimmed:
        found = [n for n in controls if n.name == name]
        if not found:
            faults.append(f"no control named '{name}'")
        for node in found:
            if node.has(Atspi.StateType.SENSITIVE):
                faults.append(f"reported as usable while it is dimmed: {node}")
    # One text drawn at one place (an outlined text's copies) is read once.
    seen = {}
    for node in nodes:
        if node.role != Atspi.Role.LABEL or not node.showing or not node.name:
            continue
        x, y, width, height = extents(node)
        place = (node.name, round(x / 4), round(y / 4), width, height)
        if place in seen:
            faults.append(f"read twice: {node} and {seen[place].path}")
        else:
            seen[place] = node
    return faults


class PlugIn:
    """A plug-in instance as the application meets it on its socket: a hello naming its track
    (and its host, if given), then the positions it is told to send. What the application sends
    back is read and dropped."""

    def __init__(self, app, track, host=None, timeout=15):
        path = os.path.join(app.home, "data", "Quorvelle", "pro_ipc.sock")
        end = time.monotonic() + timeout
        while not os.path.exists(path):
            if time.monotonic() > end:
                raise RuntimeError(f"no socket at {path} within {timeout} s")
            time.sleep(0.1)
        self.socket = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.socket.connect(path)
        self.position = None
        threading.Thread(target=self._drain, daemon=True).start()
        hello = {"type": "hello", "track": track}
        if host:
            hello["host"] = host
        self.send(hello)

    def _drain(self):
        try:
            while self.socket.recv(65536):
                pass
        except OSError:
            pass

    def send(self, message):
        self.socket.sendall((json.dumps(message) + "\n").encode())

    def stopped_at(self, seconds):
        """The DAW stopped at `seconds`: reported now, and again every second, as a plug-in keeps
        reporting the position (without reports the application takes the plug-in as gone)."""
        first = self.position is None
        self.position = seconds
        self.send({"type": "pos", "time": seconds, "playing": False})
        if first:
            threading.Thread(target=self._keep_reporting, daemon=True).start()

    def _keep_reporting(self):
        try:
            while True:
                time.sleep(1)
                self.send({"type": "pos", "time": self.position, "playing": False})
        except OSError:
            pass

    def close(self):
        self.socket.close()


class RunningApp:
    """The application started with a fresh home on the current display, its accessibility
    tree reached through the session's accessibility bus."""

    def __init__(self, executable, settings=None, extra_env=None):
        """`settings`: the user's settings file to start with (a dict), as a launch before this
        one left it; `extra_env`: variables set on top of the application's environment."""
        self.home = tempfile.mkdtemp(prefix="qv-screen-reader-")
        if settings is not None:
            os.makedirs(os.path.join(self.home, "config", "Quorvelle"))
            with open(os.path.join(self.home, "config", "Quorvelle", "Quorvelle Pro.json"),
                      "w") as f:
                json.dump(settings, f)
        # Brings up the accessibility bus and its registry before the application asks for it.
        Atspi.get_desktop(0).get_child_count()
        watch_focus()
        env = dict(os.environ)
        for key in list(env):
            if key.startswith("XDG_") and key != "XDG_RUNTIME_DIR":
                del env[key]
        env.update({
            "HOME": self.home,
            "XDG_CONFIG_HOME": os.path.join(self.home, "config"),
            "XDG_DATA_HOME": os.path.join(self.home, "data"),
            "XDG_STATE_HOME": os.path.join(self.home, "state"),
            "XDG_CACHE_HOME": os.path.join(self.home, "cache"),
            "QT_QPA_PLATFORM": "xcb",
            "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1",
        })
        env.update(extra_env or {})
        self.log = open(os.path.join(self.home, "app.log"), "w")
        self.process = subprocess.Popen([executable], env=env, stdout=self.log,
                                        stderr=subprocess.STDOUT)

    def close(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.log.close()
        shutil.rmtree(self.home, ignore_errors=True)

    def application(self):
        desktop = Atspi.get_desktop(0)
        for index in range(desktop.get_child_count()):
            app = desktop.get_child_at_index(index)
            try:
                if app is not None and app.get_process_id() == self.process.pid:
                    return app
            except gi.repository.GLib.Error:
                continue
        return None

    def frames(self):
        app = self.application()
        if app is None:
            return []
        frames = []
        for index in range(app.get_child_count()):
            child = app.get_child_at_index(index)
            if child is not None:
                frames.append(child)
        return frames

    def window(self, title, timeout=30):
        """The shown frame named `title`, waited for."""
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            if self.process.poll() is not None:
                raise RuntimeError(f"the application stopped (status {self.process.returncode})")
            for frame in self.frames():
                try:
                    states = frame.get_state_set()
                    if frame.get_name() == title and states.contains(Atspi.StateType.SHOWING):
                        return frame
                except gi.repository.GLib.Error:
                    continue
            time.sleep(0.2)
        shown = [f.get_name() for f in self.frames()]
        raise RuntimeError(f"no window '{title}' within {timeout} s (windows: {shown})")


def find(frame, predicate, timeout=10):
    """The first object under `frame` that `predicate` accepts, waited for."""
    end = time.monotonic() + timeout
    while True:
        for node in walk(frame):
            if predicate(node):
                return node
        if time.monotonic() >= end:
            return None
        time.sleep(0.2)


def press(node):
    """Runs the object's first action (a button's press), as a screen reader does."""
    action = node.accessible.get_action_iface()
    if action is None or action.get_n_actions() == 0:
        raise RuntimeError(f"no action: {node}")
    action.do_action(0)


class FocusWatch:
    """The object that last took the keyboard focus, heard from the application's focus events
    as a screen reader follows it: reading it costs a few calls where a walk of a window's tree
    costs hundreds."""

    def __init__(self):
        self.source = None
        self.heard = 0
        self._listener = Atspi.EventListener.new(self._heard)
        self._listener.register("object:state-changed:focused")

    def _heard(self, event):
        if event.detail1:
            self.source = event.source
            self.heard += 1

    def latest(self):
        context = GLib.MainContext.default()
        while context.pending():
            context.iteration(False)
        return self.source


_focus_watch = None


def watch_focus():
    """Starts hearing focus events (before the application starts, so none is missed)."""
    global _focus_watch
    if _focus_watch is None:
        _focus_watch = FocusWatch()


def heard_focus(frame=None):
    """The object that the last focus event named, or None. Without `frame`, wherever it lies;
    with `frame`, only when it lies in `frame`, is shown there (and all above it) and still reads
    focused, its path then its place in `frame`."""
    if _focus_watch is None:
        return None
    source = _focus_watch.latest()
    if source is None:
        return None
    try:
        node = Node(source, "")
        if frame is None:
            return node
        if not (node.has(Atspi.StateType.FOCUSED) and node.showing):
            return None
        indices = []
        here = source
        while here != frame:
            parent = here.get_parent()
            if parent is None:
                return None
            if parent != frame and not Node(parent, "").showing:
                return None
            indices.append(here.get_index_in_parent())
            here = parent
    except GLib.Error:
        return None  # went away while being read
    node.path = "/".join([frame.get_name()] + [str(i) for i in reversed(indices)])
    return node


def focus_mark():
    """How many times the focus has moved so far, for focus_moved_since."""
    if _focus_watch is None:
        return 0
    _focus_watch.latest()
    return _focus_watch.heard


def focus_moved_since(mark, timeout):
    """Whether the focus moves after `mark` within `timeout` seconds (waited for)."""
    end = time.monotonic() + timeout
    while True:
        if focus_mark() > mark:
            return True
        if time.monotonic() >= end:
            return False
        time.sleep(0.01)


def focused(frame):
    """The shown object of `frame` that has the keyboard focus, or None (also when the focus
    is on something out of view): the innermost one, since a focus scope around it (a scroll
    view) reads focused too."""
    heard = heard_focus(frame)
    if heard is not None:
        return heard
    found = None
    for node in walk(frame, shown_only=True):
        if node.has(Atspi.StateType.FOCUSED) and node.showing:
            found = node
    return found
