#!/usr/bin/python3
# Prints, as one JSON list, the texts and buttons of the message dialogs and file choosers that the program
# has open, read through the accessibility bus (GTK exposes its dialogs there).
#
# It walks down from the live windows over plain D-Bus calls rather than through libatspi: a fresh
# libatspi client first asks each application for its whole accessible cache ("GetItems"). For a few
# seconds after a dialog that a reader looked at has closed, the accessibility bridge (at-spi2-atk)
# still holds that dialog's label and button accessibles there, GTK 3 answers their state as NULL
# once their widget is gone, and the bridge prints Atk-CRITICAL and GLib-GObject-CRITICAL lines
# into the program's output for each of them, on every poll.
import json
import sys

from gi.repository import Gio, GLib

ACCESSIBLE = 'org.a11y.atspi.Accessible'
REGISTRY = 'org.a11y.atspi.Registry'
ROOT = '/org/a11y/atspi/accessible/root'
TIMEOUT_MS = 2000

# AT-SPI roles (the protocol's numbers).
ROLE_ALERT = 2
ROLE_DIALOG = 16
ROLE_FILE_CHOOSER = 19
ROLE_LABEL = 29
ROLE_PUSH_BUTTON = 43


def accessibility_bus():
    session = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    (address,) = session.call_sync('org.a11y.Bus', '/org/a11y/bus', 'org.a11y.Bus', 'GetAddress', None,
                                   GLib.VariantType.new('(s)'), Gio.DBusCallFlags.NONE, TIMEOUT_MS, None).unpack()
    flags = Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION
    return Gio.DBusConnection.new_for_address_sync(address, flags, None, None)


def call(bus, node, method, reply_type, parameters=None, interface=ACCESSIBLE):
    name, path = node
    reply = bus.call_sync(name, path, interface, method, parameters, GLib.VariantType.new(reply_type),
                          Gio.DBusCallFlags.NONE, TIMEOUT_MS, None)
    return reply.unpack()[0]


NULL_PATH = '/org/a11y/atspi/null'


def children(bus, node):
    return [tuple(child) for child in call(bus, node, 'GetChildren', '(a(so))') if child[1] != NULL_PATH]


def role(bus, node):
    return call(bus, node, 'GetRole', '(u)')


def name(bus, node):
    value = call(bus, node, 'Get', '(v)', GLib.Variant('(ss)', (ACCESSIBLE, 'Name')),
                 interface='org.freedesktop.DBus.Properties')
    return value or ''


def texts(bus, node, out, buttons, depth=0):
    if depth > 30:
        return
    try:
        kind = role(bus, node)
        label = name(bus, node)
        below = children(bus, node)
    except GLib.Error:
        return  # gone meanwhile
    if kind == ROLE_LABEL and label:
        out.append(label)
    if kind == ROLE_PUSH_BUTTON and label:
        buttons.append(label)
    for child in below:
        texts(bus, child, out, buttons, depth + 1)


def main():
    found = []
    bus = accessibility_bus()
    for app in children(bus, (REGISTRY, ROOT)):
        try:
            windows = children(bus, app)
        except GLib.Error:
            continue
        for window in windows:
            try:
                kind = role(bus, window)
            except GLib.Error:
                continue
            if kind in (ROLE_ALERT, ROLE_DIALOG, ROLE_FILE_CHOOSER):
                labels = []
                buttons = []
                texts(bus, window, labels, buttons)
                try:
                    title = name(bus, window)
                except GLib.Error:
                    title = ''
                found.append({'title': title, 'texts': labels, 'buttons': buttons})
    json.dump(found, sys.stdout)


main()
