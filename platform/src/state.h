// The inventory of the layer's process state: every object of the layer that
// lives as long as the process (or the library that carries the layer),
// what it holds, which threads may touch it, and what an unload gives back.
// Nothing includes this header; it is the list a reviewer checks a change
// against. A row is "name  file  holds; thread rule; unload". The ctest
// state_inventory_test (tests/tiers/check_state_inventory.sh) keeps the rows
// and the layer's compiled objects in step: every writable or once-made
// object has its row, every row its object. testing/ (the message-box
// answerer's thread with its own connection) is no part of the layer.
//
// The threads. The layer has no thread of its own. The program's calls come
// from threads of two kinds:
//   the window thread  the one thread that creates the windows and runs the
//                      queue functions (GetMessageA, PeekMessageA, the modal
//                      loops of message boxes) and everything they dispatch:
//                      every window, input, focus, DC and GL call, and the
//                      X11 driver below them. Win32 ties a
//                      window to its thread; the layer keeps one such thread
//                      per process, and its tables carry no lock.
//   any thread         PostMessageA, PostQuitMessage, the files, folders,
//                      listings, the registry, palettes, the last error, the
//                      test controls. Their tables carry a mutex each (or
//                      are atomic, or thread_local).
// The X11 driver's tables are the window thread's, with one exception: the
// wake pipe (x11/wait.cpp), which any thread writes to through x11Wake. Xlib
// is thread-safe on its own (it initialises its threads when it is loaded),
// so the connection itself may be used from a poster's thread.
//
// The unload. Inside the program the process's end gives everything back.
// Inside a library (Vospen.so) an unload runs, in this order: the releases
// of platAtUnload, last registered first (lifecycle.cpp); the static
// destructors of the layer (memory, and what a destructor closes); the
// destructor functions (the diagnostic descriptor, last). glibc drops the
// fork handlers of platAtFork with the library. The releases' list is itself
// a once-made static: a release may touch file-scope state only, since a
// once-made static made after the list is destroyed before it runs (the
// LoadLibraryA table gives its loads back in its own destructor for that
// reason). What closing the display
// connection frees on the server (windows, colormaps, GC, fonts, GLX
// drawables, shared-memory attachments) goes with x11Close.
//
// The tests that check the unload:
//   library_lifecycle_test (tests/lifecycle): Vospen.so loaded, called and
//     unloaded a thousand times: the same descriptors after every unload,
//     the server's client count back, resident memory flat (LeakSanitizer
//     under AddressSanitizer), the host's Xlib error handler in force.
//   display_loss_test (tests/lifecycle): the server dies under a message box;
//     the host survives, and the unload frees the dead connection.
//   registry_unload_test (tests/registry): a library's store connection goes
//     at each unload, and a fork after it runs none of its handlers.
//   library_left_open_test (tests/lifecycle): a file, a listing and a loaded
//     library that the library left open are closed and freed at its unload.
#ifndef PLAT_STATE_H
#define PLAT_STATE_H

// ---- Infrastructure (src/) --------------------------------------------------
//
// name                          file                  holds / thread rule / unload
// platApiDepth                  api_guard.h           depth of public calls; thread_local; nothing
// platFailuresArmed             api_guard.h           any failure armed; atomic; nothing
// platTraceMask                 trace.cpp             trace channels from W32_DEBUG; set at load, read-only
// s_start                       trace.cpp             the load's time, trace lines' clock; set at load, read-only
// s_diagnosticFd                diagnostic.cpp        duplicate of stderr; taken at load, read by any
//                                                     thread; closed by a destructor function at unload
// s_root                        root.cpp              root folder, override, generation; made on the
//                                                     first call of any thread, unguarded (see below);
//                                                     memory
// s_platProcessId               lifecycle.cpp         the process id; atomic, refreshed in a fork's child
// platProcessId()::registered   lifecycle.cpp         its fork handler is set; once; glibc drops the handler
// platProgramBase()::base       lifecycle.cpp         the program's base address; once, read-only
// platLayerInProgram()::inProgram lifecycle.cpp       layer linked into the program; once, read-only
// platAtUnload()::list          lifecycle.cpp         releases to run at unload; any thread, its mutex;
//                                                     runs them at unload
// platFailures()::state         testctl.cpp           armed failures (test control); its mutex; memory
// platPaletteCallRecord()::record palette_testctl.cpp recorded palette calls (test control); its mutex; memory

// ---- Win32 tier (src/win32/) ------------------------------------------------
//
// s_table                       win32/window.cpp      our windows' records; window thread (PostMessageA
//                                                     reads it from any thread, see below); memory, the
//                                                     X windows go with the connection
// s_classes                     win32/window_class.cpp registered classes; window thread; memory
// s_focus                       win32/focus.cpp       active and focus window; window thread; memory
// s_input                       win32/input.cpp       key states, capture, cursor; window thread (the
//                                                     cursor is read by posters, see below); memory
// s_dc                          win32/dc.cpp          device contexts and their windows; window thread; memory
// s_wgl                         win32/wgl.cpp         GL contexts by handle; window thread; the driver's
//                                                     contexts go with x11GlxReleaseAll
// t_currentContext              win32/wgl.cpp         this thread's current context; thread_local
// t_currentDC                   win32/wgl.cpp         and its DC; thread_local
// s_sizable                     win32/window_rect.cpp the window manager's frame; window thread; nothing
// win32RealFormats()::formats   win32/pixel_format.cpp pixel formats, read once from the
// win32RealFormats()::read      win32/pixel_format.cpp   driver; window thread; memory
// kNoLogicalPalette             win32/pixel_format.cpp the empty logical palette; made at load, read-only
// s_queue                       win32/message.cpp     posted and input messages, quit; its mutex; memory
// t_lastError                   win32/system.cpp      last error; thread_local
// s_files                       win32/file.cpp        open files; its mutex; the descriptors of files
//                                                     left open are closed at unload
// win32NewFileHandle()::next    win32/file_shared.cpp next file or listing handle; atomic
// s_listings                    win32/find_file.cpp   open listings; its mutex; their folder descriptors
//                                                     close in the table's destructor
// s_drives                      win32/path.cpp        drive folders known to exist; its mutex; memory
// s_indexes                     win32/path_index.cpp  names of each folder, for look-ups; its mutex; memory
// s_indexesAlive                win32/path_index.cpp  s_indexes exists; atomic (fork handlers)
// s_win32Registry               win32/registry_handle.cpp store connection, open keys; its mutex, held
//                                                     across a fork; the destructor closes the store
// s_win32RegistryAlive          win32/registry_handle.cpp the registry exists; atomic (fork handlers)
// win32PaletteTable()::table    win32/palette.cpp     logical palettes and DC selections; its mutex; memory
// win32FindPaletteLocked()::stock win32/palette.cpp   the stock palette; once, read-only
// win32DefaultElementColors()::colors win32/sys_color.cpp default element colours; once, read-only
// win32LoadedLibraries()::libraries win32/module.cpp  LoadLibraryA's loads; window thread (no lock, see
//                                                     below); its destructor drops the loads left open

// ---- X11 driver (src/x11/) --------------------------------------------------
//
// s_x11                         x11/display.cpp       the connection, atoms, replaced error handlers;
//                                                     opened by the first caller; x11Close closes it and
//                                                     gives back the broken-connection handler
// s_errorCount                  x11/display.cpp       X errors of our connection; atomic (Xlib's threads)
// s_xwin                        x11/window.cpp        framed windows, request serials; window thread; memory
// s_events                      x11/event.cpp         modal event filters; window thread; memory
// s_wait                        x11/wait.cpp          wake pipe, waiting flag; made and read by the window
//                                                     thread, written by any (x11Wake, after the atomic
//                                                     flag); x11CloseWakePipe closes it
// s_keyboardReady               x11/keyboard.cpp      the connection auto-repeat was set on; window
//                                                     thread; nothing (the setting goes with it)
// s_glx                         x11/glx.cpp           GLX configs, surfaces, contexts, colormaps; window
//                                                     thread; x11GlxReleaseAll destroys the contexts, the
//                                                     rest goes with the connection
// s_direct                      x11/glx.cpp           direct GLX: configs, surfaces, contexts, colormaps;
//                                                     window thread; released with s_glx
// x11DirectBackend()::backend   x11/glx.cpp           direct GLX's table of functions; once, read-only
// x11IndexedBackend()::backend  x11/indexed_gl.cpp    the 8-bit path's table of functions; once, read-only
// s_indexed                     x11/indexed_gl.cpp    EGL display, indexed surfaces and contexts; window
//                                                     thread; x11IndexedReleaseAll ends EGL (see below)
// t_current                     x11/indexed_gl.cpp    this thread's bound indexed context; thread_local
// t_currentWindow               x11/indexed_gl.cpp    the window it draws for; thread_local
// x11IndexedConfigTable()::table x11/indexed_gl.cpp   the indexed formats; once, read-only
// s_colormaps                   x11/colormap.cpp      each window's own colormap; window thread; the
//                                                     colormaps go with the connection
// x11LocalRecords()::local      x11/palette_display.cpp display records without a display; its mutex; memory
// s_recordsLock                 x11/palette_display.cpp the records' step: a recursive mutex and its
//                                                     depth, any thread; the server grab goes with it
// s_xfixesEventBase             x11/palette_display.cpp XFixes' first event on our connection (the
//                                                     holder watch); set as the display opens; nothing
// x11ManagedTopFirst()::stacking x11/desktop.cpp      an atom, server-wide; once, read-only
// glFlush()::next               x11/gl_flush.cpp      the GL library's own entry, which ours wraps;
// glFinish()::next              x11/gl_flush.cpp      the same
// glDrawBuffer()::next          x11/gl_flush.cpp      the same
// glReadBuffer()::next          x11/gl_flush.cpp      the same
// glGetIntegerv()::next         x11/gl_flush.cpp      the same
// glGetBooleanv()::next         x11/gl_flush.cpp      the same; each found once, read-only

// ---- POSIX driver (src/posix/), SQLite driver (src/sqlite/), pure (src/pure/) --
//
// s_posixHasGetxattrat          posix/file.cpp        the kernel has getxattrat; atomic; nothing
// s_watches                     posix/folder_watch.cpp the inotify instance and its watches; the
//                                                     caller's lock (s_indexes); closed at unload
// posixOpenInstance()::registered posix/folder_watch.cpp that release registered; once
// s_sqliteStoreVfs              sqlite/store_vfs.cpp  the store's file layer over SQLite's own; its
//                                                     mutex; unregistered from SQLite when the last
//                                                     store closes
// pureFrameIndexTables()::tables pure/frame_index.cpp 3-3-2 index shares, nearest and dithered; once,
//                                                     read-only
// pureUpperAnsi()::kUpper       pure/text.cpp         ANSI upper-case table; once, read-only
// pureCompareNoCase()::kUpper   pure/text.cpp         upper case as UTF-16 units; once, read-only
// pureShortNames()::none        pure/file_name.cpp    an empty kept name; once, read-only
// The SQLite driver's store connection lives in s_win32Registry.

// ---- Known gaps ---------------------------------------------------------------
//
// Races: PostMessageA from another thread looks its window up in s_table
// (a std::map the window thread changes as it makes and destroys windows)
// and reads s_input's cursor for the message's point; LoadLibraryA and
// FreeLibrary change their table without a lock; the first uses of s_root
// (platRootPath, from a file and a registry call at once) and of s_x11
// (x11Display) are unguarded, so two threads that start at once may both
// make them.
// Unload: an indexed surface (s_indexed) of a window still open at the
// unload keeps its MIT-SHM segment attached to the process and its image's
// memory (x11IndexedReleaseAll ends EGL but frees no surface).

#endif
