-- ardour7-lua ardour_gui_session.lua DIR VST3|LXVST: a session "s" in DIR on the Dummy backend at
-- 48 kHz, one stereo track "Gtr" holding the plug-in (found by name) first in its chain, for
-- Ardour's GUI to open (ardour_gui.py).
local dir, ptype = arg[1], arg[2]
AudioEngine:set_backend ("None (Dummy)", "", "")
assert (create_session (dir, "s", 48000), "create failed")
local t = Session:new_audio_track (2, 2, nil, 1, "Gtr", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true):front ()
local p = ARDOUR.LuaAPI.new_plugin (Session, "Korvane-Grindstone", ARDOUR.PluginType[ptype], "")
assert (not p:isnil (), "no plugin " .. ptype)
assert (t:add_processor_by_index (p, 0, nil, true) == 0)
Session:save_state ("", false, false, false, false, false)
print ("saved")
AudioEngine:stop (false)
os.exit (0, false)
