/* Added to the linker's own script for the module. The module throws no exceptions and never
   unwinds, so the call-frame tables that the runtime library's objects carry are dropped: they
   would cost the file a section of their own. */
SECTIONS
{
  /DISCARD/ : { *(.eh_frame*) }
}
INSERT BEFORE .eh_frame;
