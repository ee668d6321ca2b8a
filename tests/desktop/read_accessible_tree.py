#!/usr/bin/python3
# Reads a running window's accessible tree through the accessibility bus, as a screen
# reader does, for the accessibility journey. The program is found by its process id.
#
#   read_accessible_tree.py tree PID
#       one line per node: "node", role, name, description, states (f focusable,
#       s sensitive, v showing, c checked, e selected, p pressed), actions (comma separated), the
#       role and name of the node it lies in, its place in the window (x,y,width,height); and for
#       each node with text: "text", role, name, the text (newlines as \n), the caret, and
#       the node's and its first character's places in the window (x,y,width,height)
#   read_accessible_tree.py insert PID NAME OFFSET TEXT
#       inserts TEXT at OFFSET into the text node named NAME, as a screen reader's edit
#   read_accessible_tree.py act PID ROLE NAME ACTION
#       runs the named action of the node with that role and name
import sys
import time

import pyatspi
from gi.repository import GLib


def application(pid):
    # The window registers with the bus as it starts: wait for it a while.
    deadline = time.monotonic() + 30
    while True:
        desktop = pyatspi.Registry.getDesktop(0)
        for index in range(desktop.childCount):
            candidate = desktop.getChildAtIndex(index)
            if candidate is not None and candidate.get_process_id() == pid:
                return candidate
        if time.monotonic() > deadline:
            return None
        time.sleep(0.2)


def nodes(root):
    stack = [root]
    while stack:
        node = stack.pop()
        yield node
        stack.extend(reversed([node.getChildAtIndex(i) for i in range(node.childCount)]))


def flat(text):
    return (text or '').replace('\t', ' ').replace('\n', '\\n')


def states(node):
    state = node.getState()
    letters = [('f', pyatspi.STATE_FOCUSABLE), ('s', pyatspi.STATE_SENSITIVE), ('v', pyatspi.STATE_SHOWING),
               ('c', pyatspi.STATE_CHECKED), ('e', pyatspi.STATE_SELECTED), ('p', pyatspi.STATE_PRESSED)]
    return ''.join(letter for letter, which in letters if state.contains(which))


def actions(node):
    try:
        action = node.queryAction()
        return [action.getName(i) for i in range(action.nActions)]
    except (NotImplementedError, GLib.GError):
        # Actions that went as the tree changed under the reader.
        return []


def text_of(node):
    try:
        text = node.queryText()
    except NotImplementedError:
        return None
    return text.getText(0, -1), text.caretOffset, text


def box(node):
    # Where the node lies, in the window's coordinates: x,y,width,height.
    try:
        extents = node.queryComponent().getExtents(pyatspi.WINDOW_COORDS)
    except (NotImplementedError, GLib.GError):
        return ''
    return ','.join(str(v) for v in (extents.x, extents.y, extents.width, extents.height))


def places(node, text):
    # Where the node and its first character lie, in the window's coordinates.
    try:
        first = text.getCharacterExtents(0, pyatspi.WINDOW_COORDS)
    except (NotImplementedError, GLib.GError):
        return ['', '']
    return [box(node), ','.join(str(v) for v in first)]


def find(root, role, name):
    for node in nodes(root):
        if (role is None or node.getRoleName() == role) and node.name == name:
            return node
    return None


def main():
    command, pid = sys.argv[1], int(sys.argv[2])
    root = application(pid)
    if root is None:
        desktop = pyatspi.Registry.getDesktop(0)
        others = [desktop.getChildAtIndex(i) for i in range(desktop.childCount)]
        print('error\tno application with process id %d on the accessibility bus (it has %s)'
              % (pid, ', '.join('%s %d' % (a.name, a.get_process_id()) for a in others if a is not None)))
        return 1
    if command == 'tree':
        print('application\t%s' % root.name)
        for node in nodes(root):
            role = node.getRoleName()
            parent = node.parent
            print('\t'.join(['node', role, flat(node.name), flat(node.description), states(node), ','.join(actions(node)),
                              parent.getRoleName() if parent else '', flat(parent.name) if parent else '', box(node)]))
            if role in ('text', 'entry', 'password text'):
                text = text_of(node)
                if text is not None:
                    print('\t'.join(['text', role, flat(node.name), flat(text[0]), str(text[1])] + places(node, text[2])))
        return 0
    if command == 'insert':
        name, offset, inserted = sys.argv[3], int(sys.argv[4]), sys.argv[5]
        node = find(root, None, name)
        if node is None:
            print('error\tno node named %s' % name)
            return 1
        done = node.queryEditableText().insertText(offset, inserted, len(inserted))
        print('inserted\t%d' % int(bool(done)))
        return 0
    if command == 'act':
        role, name, wanted = sys.argv[3], sys.argv[4], sys.argv[5]
        node = find(root, role, name)
        if node is None:
            print('error\tno %s named %s' % (role, name))
            return 1
        names = actions(node)
        if wanted not in names:
            print('error\t%s has no action %s (%s)' % (name, wanted, ','.join(names)))
            return 1
        print('acted\t%d' % int(bool(node.queryAction().doAction(names.index(wanted)))))
        return 0
    print('error\tunknown command %s' % command)
    return 1


if __name__ == '__main__':
    sys.exit(main())
