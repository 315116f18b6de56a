// Who holds the static colours, tied to the holder's life: a program that
// dies holding them (killed, crashed, its connection lost) cannot give them
// back, so the first program of the display that finds it gone does so in
// its stead, as the holder's own give-back would have.
#ifndef PLAT_WIN32_STATIC_HOLDER_H
#define PLAT_WIN32_STATIC_HOLDER_H

// Marks this process as the holder after it took the static colours, keeping
// the element colours of that moment for a give-back in its stead; or marks
// none after they were given back. Call inside the display step that
// switched the static-colour use.
void win32NoteStaticHolder(bool held);

// When the static colours are taken and their holder is gone: gives them
// back, the element colours with them (the user's "Control Panel\Colors"
// where set, else those of the takeover), and announces the change to every
// top-level window. One step for the display: of several programs finding
// the holder gone at once, one gives back.
void win32ReclaimFromGoneHolder();

#endif
