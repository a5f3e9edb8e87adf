; A product installer as vendors build them with NSIS, for the tests. It
; honours /VERYSILENT, records its arguments in installer-arguments.txt and
; installs product.exe (PAYLOAD) into %QV_PRODUCT_DIR% (else a folder in the
; user's local application data). Defines: OUTFILE, PAYLOAD; ADMIN asks for
; administrator rights; EXIT_CODE fails with that code; PAUSE (ms) waits
; first; INNER makes a bootstrapper that unpacks INNER, starts it with its own
; arguments and exits 0 at once.
Unicode true
OutFile "${OUTFILE}"
Name "Quorvel Test Product"
!ifdef ADMIN
RequestExecutionLevel admin
!else
RequestExecutionLevel user
!endif
!include FileFunc.nsh
!include LogicLib.nsh

Var Parameters
Var ProductDir

Function .onInit
  ${GetParameters} $Parameters
  ClearErrors
  ${GetOptions} $Parameters "/VERYSILENT" $0
  ${IfNot} ${Errors}
    SetSilent silent
  ${EndIf}
FunctionEnd

Section
!ifdef INNER
  GetTempFileName $0
  Delete $0
  StrCpy $0 "$0.exe"
  SetOutPath $TEMP
  File "/oname=$0" "${INNER}"
  Exec '"$0" $Parameters'
!else
  ReadEnvStr $ProductDir QV_PRODUCT_DIR
  ${If} $ProductDir == ""
    StrCpy $ProductDir "$LOCALAPPDATA\Quorvel Test Product"
  ${EndIf}
  CreateDirectory $ProductDir
  FileOpen $1 "$ProductDir\installer-arguments.txt" w
  FileWrite $1 "$Parameters$\r$\n"
  FileClose $1
!ifdef PAUSE
  Sleep ${PAUSE}
!endif
  SetOutPath $ProductDir
  File "/oname=product.exe" "${PAYLOAD}"
!ifdef EXIT_CODE
  SetErrorLevel ${EXIT_CODE}
!endif
!endif
SectionEnd
