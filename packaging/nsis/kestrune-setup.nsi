; An installer for Kestrune that drives Vospen.dll as the product's installer
; does: the checks before anything is installed (KRRunning), the product's
; files into $INSTDIR, the install step on them (InstVospen), the focus back
; (RestoreFocus), and an uninstall entry of its own.
;
; Built with makensis (Debian's nsis package) for the word size of the DLL:
;   makensis -DTARGET=x86-unicode   -DVOSPEN_DLL=build-win32/setup/Vospen.dll \
;            -DPRODUCT_DIR=packaging/nsis/product -DOUTFILE=kestrune-setup.exe \
;            packaging/nsis/kestrune-setup.nsi
;   (-DTARGET=amd64-unicode with the x64 Vospen.dll)
; The Win32 builds run it themselves (target kestrune_setup).
;
; Run it silently as: kestrune-setup.exe /S /D=C:\Program Files\Kestrune
; Vospen's message boxes still show then, and wait for a user.
; Exit code 0 when installed, 2 when the checks refused (nothing installed).

Unicode true
!ifndef TARGET
  !define TARGET x86-unicode
!endif
Target ${TARGET}

!ifndef VOSPEN_DLL | PRODUCT_DIR | OUTFILE
  !error "define VOSPEN_DLL, PRODUCT_DIR and OUTFILE (makensis -DNAME=VALUE)"
!endif

!include LogicLib.nsh

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Kestrune"

; Where the library is unpacked. Each export takes five arguments of the
; machine's word (p) in the system-call convention, the default of System's
; calls on x86, and answers a 32-bit integer (i).
!define VOSPEN "$PLUGINSDIR\Vospen.dll"

Name "Kestrune"
OutFile "${OUTFILE}"
!if ${TARGET} == amd64-unicode
  InstallDir "$PROGRAMFILES64\Kestrune"
!else
  InstallDir "$PROGRAMFILES\Kestrune"
!endif
RequestExecutionLevel admin
AutoCloseWindow true
ShowInstDetails show

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Section "Kestrune"
  ; The library in a folder of its own, deleted when the installer ends; its
  ; file name, without extension, is the caption of its message boxes.
  InitPluginsDir
  File "/oname=${VOSPEN}" "${VOSPEN_DLL}"

  ; Argument 1: the installer's window ($HWNDPARENT; 0 in a silent install,
  ; which has none). 0 means a message box has told the user why not.
  System::Call '"${VOSPEN}"::KRRunning(p $HWNDPARENT, p 0, p 0, p 0, p 0) i .r0'
  ${If} $0 == error
    Abort "Vospen.dll did not load, or has no KRRunning."
  ${ElseIf} $0 = 0
    Abort "Kestrune cannot be installed now: nothing was installed."
  ${EndIf}

  ; The install step expects the product's files in their folder.
  SetOutPath "$INSTDIR"
  File "${PRODUCT_DIR}\*.*"

  ; Argument 4: the target folder as an ANSI text (m), no trailing separator.
  ; The export answers a one-byte boolean: only the low byte counts.
  System::Call '"${VOSPEN}"::InstVospen(p $HWNDPARENT, p 0, p 0, m "$INSTDIR", p 0) i .r0'
  ${If} $0 == error
    Abort "Vospen.dll has no InstVospen."
  ${EndIf}
  IntOp $0 $0 & 0xFF
  ${If} $0 = 0
    Abort "The install step of Vospen.dll failed."
  ${EndIf}

  ; The last call unloads the library (u), so that its folder can go.
  System::Call '"${VOSPEN}"::RestoreFocus(p $HWNDPARENT, p 0, p 0, p 0, p 0) i .r0 ? u'

  WriteUninstaller "$INSTDIR\Uninstall.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "Kestrune"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "Brelix"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

; Takes away what this installer put in place: the product's files and its
; uninstall entry, and the entries of the install step that name the folder.
; The network driver belongs to its own component and stays.
Section "Uninstall"
  Delete "$INSTDIR\Kestrune.exe"
  Delete "$INSTDIR\dne.sys"
  Delete "$INSTDIR\dnemac.vxd"
  Delete "$INSTDIR\dnepro.vxd"
  Delete "$INSTDIR\dnes.dll"
  Delete "$INSTDIR\dnemac.inf"
  Delete "$INSTDIR\dnepro.inf"
  Delete "$INSTDIR\Uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegValue HKLM "Software\Microsoft\Windows\CurrentVersion\Run" "KestruneRun"
  DeleteRegKey HKLM "Software\Microsoft\Windows\CurrentVersion\App Paths\Kestrune.exe"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
