; The Windows installer of Zarvo Updater (NSIS 3, 64-bit).
;
;   makensis -V2 -DVERSION=2.0.0 -DSTAGE=$PWD/build/windows/stage -DICON=$PWD/build/windows/zarvo-updater.ico \
;            -DOUTFILE=$PWD/build/windows/zarvo-updater-2.0.0-setup.exe packaging/windows/installer.nsi
;
; Give absolute paths: makensis reads relative ones from this file's folder. cmake must be on the
; PATH (it lists the stage, below).
;
; The stage folder holds what is installed, laid out as installed: zarvo-updater.exe and
; zarvo-cli.exe side by side, assets\util\dfu-util.exe, licenses\ (dfu-util's COPYING among them),
; and whatever else the build put there (Qt's libraries and plugins for a build against a shared
; Qt). The uninstaller removes those files and nothing else. CMake lists them while this compiles.
; No driver is installed: the application itself leads the user to the boot loader's driver.
;
; Run by an administrator (elevated), it installs for every user into Program Files; run by a
; user who is not one, it installs for that user alone into %LOCALAPPDATA%\Programs. /AllUsers or
; /CurrentUser on the command line choose, /S installs without a window, and so do the
; uninstaller's /S and the QuietUninstallString.

Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
ManifestDPIAware true

!macro required NAME EXAMPLE
  !ifndef ${NAME}
    !error "give -D${NAME}=${EXAMPLE}"
  !endif
!macroend
!insertmacro required VERSION 2.0.0
!insertmacro required STAGE build\windows\stage
!insertmacro required OUTFILE zarvo-updater-2.0.0-setup.exe
!insertmacro required ICON zarvo-updater.ico
!if ! /FileExists "${STAGE}\zarvo-updater.exe"
  !error "${STAGE}\zarvo-updater.exe is missing"
!endif
!if ! /FileExists "${STAGE}\zarvo-cli.exe"
  !error "${STAGE}\zarvo-cli.exe is missing"
!endif
!if ! /FileExists "${STAGE}\assets\util\dfu-util.exe"
  !error "${STAGE}\assets\util\dfu-util.exe is missing"
!endif
; dfu-util is GPL: it never ships without its licence.
!if ! /FileExists "${STAGE}\licenses\dfu-util\COPYING"
  !error "${STAGE}\licenses\dfu-util\COPYING is missing"
!endif

; makensis works in this file's folder unless given /NOCD.
!if /FileExists "${__FILEDIR__}/stage_files.cmake"
  !define STAGE_LISTER "${__FILEDIR__}/stage_files.cmake"
!else
  !define STAGE_LISTER "stage_files.cmake"
!endif
!tempfile STAGE_FILES
!system 'cmake "-DSTAGE=${STAGE}" "-DOUT=${STAGE_FILES}" -P "${STAGE_LISTER}"' = 0
!include /CHARSET=UTF8 "${STAGE_FILES}"
!delfile "${STAGE_FILES}"

!define APP_NAME "Zarvo Updater"
!define PUBLISHER "Tavrin Ltd"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\com.tavrin.ZarvoUpdater"

Name "${APP_NAME}"
OutFile "${OUTFILE}"
BrandingText "${APP_NAME} ${VERSION}"
VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=1033 ProductName "${APP_NAME}"
VIAddVersionKey /LANG=1033 ProductVersion "${VERSION}"
VIAddVersionKey /LANG=1033 CompanyName "${PUBLISHER}"
VIAddVersionKey /LANG=1033 LegalCopyright "${PUBLISHER}"
VIAddVersionKey /LANG=1033 FileDescription "${APP_NAME} ${VERSION} Setup"
VIAddVersionKey /LANG=1033 FileVersion "${VERSION}"

; Highest: an administrator is asked to elevate, anyone else installs for themselves.
!define MULTIUSER_EXECUTIONLEVEL Highest
!define MULTIUSER_MUI
!define MULTIUSER_INSTALLMODE_COMMANDLINE
!define MULTIUSER_USE_PROGRAMFILES64
!define MULTIUSER_INSTALLMODE_INSTDIR "Tavrin\${APP_NAME}"
; A second install (an update) and the uninstaller find the mode and folder of the first.
!define MULTIUSER_INSTALLMODE_DEFAULT_REGISTRY_KEY "${UNINSTALL_KEY}"
!define MULTIUSER_INSTALLMODE_DEFAULT_REGISTRY_VALUENAME "UninstallString"
!define MULTIUSER_INSTALLMODE_INSTDIR_REGISTRY_KEY "${UNINSTALL_KEY}"
!define MULTIUSER_INSTALLMODE_INSTDIR_REGISTRY_VALUENAME "InstallLocation"
!include MultiUser.nsh
!include MUI2.nsh
!include FileFunc.nsh

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING

!insertmacro MULTIUSER_PAGE_INSTALLMODE
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_NOAUTOCLOSE
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

Function .onInit
  !insertmacro MULTIUSER_INIT
FunctionEnd

; An update: the earlier version's own uninstaller removes its files first, so that none it had
; and this one has not is left behind.
Function RemovePrevious
  ReadRegStr $0 SHCTX "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $0 != ""
  ${AndIf} ${FileExists} "$0\uninstall.exe"
    DetailPrint "Removing the version in $0"
    ; _?= keeps it from copying itself away, so that it is done when ExecWait returns.
    ExecWait '"$0\uninstall.exe" /S /$MultiUser.InstallMode _?=$0' $1
    ${If} $1 != 0
      DetailPrint "Its uninstaller ended with $1"
    ${EndIf}
    Delete "$0\uninstall.exe"
    RMDir "$0"
  ${EndIf}
FunctionEnd

Function un.onInit
  !insertmacro MULTIUSER_UNINIT
FunctionEnd

Section "Zarvo Updater" SecApp
  SectionIn RO
  Call RemovePrevious
  !insertmacro INSTALL_STAGE
  WriteUninstaller "$INSTDIR\uninstall.exe"

  ; The shortcut starts the program in the folder of the last SetOutPath.
  SetOutPath "$INSTDIR"
  CreateShortcut "$SMPROGRAMS\${APP_NAME}.lnk" "$INSTDIR\zarvo-updater.exe" "" "$INSTDIR\zarvo-updater.exe" 0

  ; SHCTX is HKLM for every user, HKCU for one: the mode chosen above.
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayName" "${APP_NAME}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\zarvo-updater.exe,0"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe" /$MultiUser.InstallMode'
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /$MultiUser.InstallMode /S'
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

Section "Uninstall"
  Delete "$SMPROGRAMS\${APP_NAME}.lnk"
  DeleteRegKey SHCTX "${UNINSTALL_KEY}"
  ; Only what the installer put there: the folder may have been chosen by hand.
  !insertmacro UNINSTALL_STAGE
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  ; The publisher's folder, when this was its last program and the folder is ours.
  ${GetParent} "$INSTDIR" $0
  ${GetFileName} "$0" $1
  ${If} $1 == "Tavrin"
    RMDir "$0"
  ${EndIf}
SectionEnd
