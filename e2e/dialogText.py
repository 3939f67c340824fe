#!/usr/bin/python3
# Prints, as one JSON list, the texts of the message dialogs that the program has open, read
# through the accessibility bus (GTK exposes its dialogs there).
import json
import sys

import pyatspi


def texts(node, out, depth=0):
    if depth > 30:
        return
    try:
        role = node.getRole()
        name = node.name or ''
    except Exception:
        return
    if role == pyatspi.ROLE_LABEL and name:
        out.append(name)
    for i in range(node.childCount):
        try:
            child = node.getChildAtIndex(i)
        except Exception:
            continue
        if child is not None:
            texts(child, out, depth + 1)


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
                texts(window, labels)
                found.append({'title': window.name, 'texts': labels})
    json.dump(found, sys.stdout)


main()
