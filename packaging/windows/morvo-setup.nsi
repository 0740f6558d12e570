; The Windows setup program: a per-user install of the two programs into
; %LOCALAPPDATA%\Programs\Morvo, no administrator rights. Its Start-menu entries
; start in the user's folder, so the chain and the key live in %USERPROFILE%\dane,
; which the uninstaller never touches. scripts/build-windows makes it with
;   makensis -DVERSION=X.Y.Z -DPUBLISHER=... -DCOPYRIGHT=... -DSTAGE=FOLDER
;            -DICON=FILE.ico -DOUTFILE=FILE.exe morvo-setup.nsi
; STAGE holds the files of the portable zip plus morvo-prompt.cmd. Nothing of the
; build's time or place goes into the program: file times are not stored, and
; every string comes from the sources.

Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
SetDateSave off
RequestExecutionLevel user
ManifestDPIAware true

!include "FileFunc.nsh"
!include "MUI2.nsh"

; The same key for every version: a newer version replaces the entry of the older
; one in Apps & features, and finds the folder it was installed in.
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Morvo"

Name "Morvo"
OutFile "${OUTFILE}"
BrandingText "Morvo ${VERSION}"
; A newer version goes where the last one was installed.
InstallDir "$LOCALAPPDATA\Programs\Morvo"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"

VIProductVersion "${VERSION}.0"
VIFileVersion "${VERSION}.0"
VIAddVersionKey /LANG=1033 "ProductName" "Morvo"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "FileDescription" "Morvo setup"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=1033 "LegalCopyright" "${COPYRIGHT}"

; The pages: welcome, licence, folder, progress, and a finish page that offers
; the command prompt, where the first step is "morvo init".
!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_WELCOMEPAGE_TEXT "This installs Morvo ${VERSION}, the wallet window and the node tool morvo, for you alone, with no administrator rights.$\r$\n$\r$\nYour chain and your key will live in the folder dane in your user folder ($PROFILE\dane). Uninstalling Morvo, or installing a newer version over it, leaves that folder alone.$\r$\n$\r$\n$_CLICK"
!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_LICENSE "${STAGE}\licences\morvo.txt"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_TITLE "Morvo is installed"
!define MUI_FINISHPAGE_TEXT "The first step is to make your key and the chain: open the Morvo command prompt and type$\r$\n$\r$\n    morvo init$\r$\n$\r$\nThen start Morvo from the Start menu. A Morvo window that was already open shows $\"no key yet. Run: morvo init$\" until it is started again."
!define MUI_FINISHPAGE_RUN
!define MUI_FINISHPAGE_RUN_TEXT "Open the Morvo command prompt"
!define MUI_FINISHPAGE_RUN_FUNCTION OpenCommandPrompt
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

; The finish page's choice: the Start-menu entry, so the prompt starts in the
; user's folder as it does from the menu.
Function OpenCommandPrompt
  SetShellVarContext current
  ExecShell "open" "$SMPROGRAMS\Morvo command prompt.lnk"
FunctionEnd

Section
  SetShellVarContext current
  ; Files of an older version are replaced in place.
  SetOverwrite on
  SetOutPath "$INSTDIR"
  File "${STAGE}\morvo-wallet.exe"
  File "${STAGE}\morvo.exe"
  File "${STAGE}\START.txt"
  File "${STAGE}\morvo-prompt.cmd"
  SetOutPath "$INSTDIR\licences"
  File "${STAGE}\licences\*.txt"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  ; The entries start in the user's folder: the programs keep their data in
  ; "dane" inside the folder they start in.
  SetOutPath "$PROFILE"
  CreateShortcut "$SMPROGRAMS\Morvo.lnk" "$INSTDIR\morvo-wallet.exe" "" "$INSTDIR\morvo-wallet.exe" 0
  CreateShortcut "$SMPROGRAMS\Morvo command prompt.lnk" "$SYSDIR\cmd.exe" \
    '/k "$INSTDIR\morvo-prompt.cmd"' "$INSTDIR\morvo.exe" 0

  ; Apps & features.
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "Morvo"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\morvo-wallet.exe,0"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

; Removes what the installer made, file by file. "dane" is never among them, not
; even one made inside the program folder: the folder is removed only when empty.
Section "Uninstall"
  SetShellVarContext current
  Delete "$SMPROGRAMS\Morvo.lnk"
  Delete "$SMPROGRAMS\Morvo command prompt.lnk"
  Delete "$INSTDIR\morvo-wallet.exe"
  Delete "$INSTDIR\morvo.exe"
  Delete "$INSTDIR\START.txt"
  Delete "$INSTDIR\morvo-prompt.cmd"
  Delete "$INSTDIR\licences\*.txt"
  RMDir "$INSTDIR\licences"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
