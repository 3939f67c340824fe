#!/usr/bin/python3
# Prints, as one JSON list, the texts and buttons of the message dialogs that the program has open, read
# through the accessibility bus (GTK exposes its dialogs there).
import json
import sys

import pyatspi


def texts(node, out, buttons, depth=0):
    if depth > 30:
        return
    try:
        role = node.getRole()
        name = node.name or ''
    except Exception:
        return
    if role == pyatspi.ROLE_LABEL and name:
        out.append(name)
    if role == pyatspi.ROLE_PUSH_BUTTON and name:
        buttons.append(name)
    for i in range(node.childCount):
        try:
            child = node.getChildAtIndex(i)
        except Exception:
            continue
        if child is not None:
            texts(child, out, buttons, depth + 1)


def main():
    found = []
    desktop = pyatspi.Registry.getDesktop(0)
    for app in desktop:
        if app is None:
            continue
        for window in app:
            if window is None:
                continue
            try:
                role = window.getRole()
            except Exception:
                continue
            if role in (pyatspi.ROLE_ALERT, pyatspi.ROLE_DIALOG):
                labels = []
                buttons = []
                texts(window, labels, buttons)
                found.append({'title': window.name, 'texts': labels, 'buttons': buttons})
    json.dump(found, sys.stdout)


main()
