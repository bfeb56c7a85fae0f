/* Drops one file on an X window the way a file manager does (the XDND protocol, version 5):
 * enter, position, wait for the target's status, drop, hand over the file's URI when the
 * target asks for the selection, wait for finished. For the window test, where xdotool
 * cannot drag a file.
 *   xdnd_drop WINDOW_ID PATH      exit 0 when the target took the drop */
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/select.h>
#include <time.h>

static Display* display;
static Window source, target;
static Atom xdndAware, xdndEnter, xdndPosition, xdndStatus, xdndDrop, xdndFinished, xdndSelection,
    xdndActionCopy, uriList;

static void intern(void) {
    xdndAware = XInternAtom(display, "XdndAware", False);
    xdndEnter = XInternAtom(display, "XdndEnter", False);
    xdndPosition = XInternAtom(display, "XdndPosition", False);
    xdndStatus = XInternAtom(display, "XdndStatus", False);
    xdndDrop = XInternAtom(display, "XdndDrop", False);
    xdndFinished = XInternAtom(display, "XdndFinished", False);
    xdndSelection = XInternAtom(display, "XdndSelection", False);
    xdndActionCopy = XInternAtom(display, "XdndActionCopy", False);
    uriList = XInternAtom(display, "text/uri-list", False);
}

static void sendMessage(Atom type, long l1, long l2, long l3, long l4) {
    XEvent e;
    memset(&e, 0, sizeof e);
    e.xclient.type = ClientMessage;
    e.xclient.display = display;
    e.xclient.window = target;
    e.xclient.message_type = type;
    e.xclient.format = 32;
    e.xclient.data.l[0] = (long)source;
    e.xclient.data.l[1] = l1;
    e.xclient.data.l[2] = l2;
    e.xclient.data.l[3] = l3;
    e.xclient.data.l[4] = l4;
    XSendEvent(display, target, False, NoEventMask, &e);
    XFlush(display);
}

/* The next event, or 0 when none came within the deadline. */
static int nextEvent(XEvent* e, time_t deadline) {
    while (!XPending(display)) {
        if (time(NULL) > deadline) return 0;
        fd_set fds;
        FD_ZERO(&fds);
        FD_SET(ConnectionNumber(display), &fds);
        struct timeval wait = {0, 100000};
        select(ConnectionNumber(display) + 1, &fds, NULL, NULL, &wait);
    }
    XNextEvent(display, e);
    return 1;
}

/* file:///path with every byte outside the unreserved set and "/" escaped. */
static void fileUri(const char* path, char* out, size_t size) {
    static const char keep[] = "-._~/";
    size_t n = (size_t)snprintf(out, size, "file://");
    for (const unsigned char* p = (const unsigned char*)path; *p && n + 4 < size; ++p) {
        if ((*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z') || (*p >= '0' && *p <= '9') ||
            strchr(keep, *p))
            out[n++] = (char)*p;
        else
            n += (size_t)snprintf(out + n, size - n, "%%%02X", *p);
    }
    snprintf(out + n, size - n, "\r\n");
}

static void answerSelection(const XSelectionRequestEvent* request, const char* uri) {
    XEvent reply;
    memset(&reply, 0, sizeof reply);
    reply.xselection.type = SelectionNotify;
    reply.xselection.display = display;
    reply.xselection.requestor = request->requestor;
    reply.xselection.selection = request->selection;
    reply.xselection.target = request->target;
    reply.xselection.time = request->time;
    reply.xselection.property = None;
    if (request->target == uriList) {
        XChangeProperty(display, request->requestor, request->property, uriList, 8, PropModeReplace,
                        (const unsigned char*)uri, (int)strlen(uri));
        reply.xselection.property = request->property;
    }
    XSendEvent(display, request->requestor, False, NoEventMask, &reply);
    XFlush(display);
}

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: xdnd_drop WINDOW_ID PATH\n");
        return 64;
    }
    display = XOpenDisplay(NULL);
    if (!display) {
        fprintf(stderr, "xdnd_drop: no X display\n");
        return 1;
    }
    intern();
    target = (Window)strtoul(argv[1], NULL, 0);
    char uri[8192];
    fileUri(argv[2], uri, sizeof uri);

    Atom type;
    int format;
    unsigned long count, rest;
    unsigned char* version = NULL;
    if (XGetWindowProperty(display, target, xdndAware, 0, 1, False, AnyPropertyType, &type, &format,
                           &count, &rest, &version) != Success ||
        !version || count == 0) {
        fprintf(stderr, "xdnd_drop: window 0x%lx takes no drops\n", (unsigned long)target);
        return 1;
    }
    const long protocol = *(const long*)version < 5 ? *(const long*)version : 5;
    XFree(version);

    source = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(display, xdndSelection, source, CurrentTime);
    Window child;
    int x = 0, y = 0;
    XWindowAttributes attributes;
    XGetWindowAttributes(display, target, &attributes);
    XTranslateCoordinates(display, target, DefaultRootWindow(display), attributes.width / 2,
                          attributes.height / 2, &x, &y, &child);

    sendMessage(xdndEnter, protocol << 24, (long)uriList, None, None);
    sendMessage(xdndPosition, 0, ((long)x << 16) | y, CurrentTime, (long)xdndActionCopy);
    const time_t deadline = time(NULL) + 10;
    int dropped = 0;
    XEvent e;
    while (nextEvent(&e, deadline)) {
        if (e.type == ClientMessage && e.xclient.message_type == xdndStatus && !dropped) {
            if (!(e.xclient.data.l[1] & 1)) {
                fprintf(stderr, "xdnd_drop: the window refused text/uri-list\n");
                return 1;
            }
            sendMessage(xdndDrop, 0, CurrentTime, 0, 0);
            dropped = 1;
        } else if (e.type == SelectionRequest) {
            answerSelection(&e.xselectionrequest, uri);
        } else if (e.type == ClientMessage && e.xclient.message_type == xdndFinished) {
            XCloseDisplay(display);
            return 0;
        }
    }
    fprintf(stderr, "xdnd_drop: no %s from the window\n", dropped ? "XdndFinished" : "XdndStatus");
    return 1;
}
