-- Headless Ardour session, run by ardour7-lua on the dummy audio backend: one stereo track
-- with the plug-in under test, then the interpreter quits while the plug-in is still in the
-- session, at once or after a short wait, as a user who opens a session and quits does
-- (the engine stopped, the session never closed).
--
-- Arguments: session folder, plug-in type ("VST3" or "LXVST"), plug-in unique id, seconds
-- to wait before quitting. Prints "KG done=1" before it quits.

local session_dir, plugin_type, plugin_id, wait = arg[1], arg[2], arg[3], tonumber (arg[4])

AudioEngine:set_backend ("None (Dummy)", "", "")
assert (create_session (session_dir, "quit", 48000), "could not create the session")

local tracks = Session:new_audio_track (2, 2, nil, 1, "Guitar", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true)
assert (tracks:size () == 1, "could not add a track")
local proc = ARDOUR.LuaAPI.new_plugin (Session, plugin_id, ARDOUR.PluginType[plugin_type], "")
assert (not proc:isnil (), "could not instantiate the plug-in")
assert (tracks:front ():add_processor_by_index (proc, 0, nil, true) == 0, "could not insert the plug-in")
if wait > 0 then
	sleep (wait)
end
-- Ardour's own quit stops the engine first: left running, its process thread meets Ardour's
-- destroyed tempo map during exit(). The plug-in stays in the session, alive at exit().
AudioEngine:stop (false)
-- Ardour's butler still finishes the transport stop now; exit() meanwhile crashes Ardour now
-- and then. The calling test answers once the butler is idle (see ardour_session.lua).
print ("KG stopped=1")
io.stdout:flush ()
if os.getenv ("KG_ARDOUR_HANDSHAKE") then
	io.read ("l")
else
	sleep (1.0)
end
print ("KG done=1")
io.stdout:flush ()
os.exit (0, false)
