@echo off
rem The demo installer's Setup program. The installer starts it in the installed folder once
rem the files are there, with its own command-line switches; it notes both.
>installed.txt echo Kolbix demo installed in %CD%
>>installed.txt echo Setup was started with:%*
