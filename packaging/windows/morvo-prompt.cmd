@echo off
rem Run by the Start-menu entry "Morvo command prompt": puts morvo.exe on the PATH
rem of this prompt, which starts in the user's folder, where "dane" lives.
set "PATH=%~dp0;%PATH%"
title Morvo command prompt
echo Morvo command prompt. The chain and your key are in %CD%\dane.
echo Type "morvo init" to make your key and the chain, "morvo --help" for more.
