-- Headless Ardour session, run by ardour7-lua on the dummy audio backend:
-- one stereo track with a test-tone generator followed by the plug-in under test,
-- parameters set by name, then a few seconds bounced through the track's processors
-- (everything before the main outs) into one WAV file per channel.
--
-- Arguments: session folder, plug-in type ("VST3" or "LXVST"), plug-in unique id,
-- render seconds, then any number of "Parameter Name=normalised value".
-- Results are printed as "KG name=value" lines for the calling test.

local session_dir, plugin_type, plugin_id, seconds = arg[1], arg[2], arg[3], tonumber (arg[4])
local assignments = {}
for i = 5, #arg do
	local name, value = string.match (arg[i], "^(.-)=([^=]+)$")
	assert (name and tonumber (value), "bad parameter assignment: " .. arg[i])
	assignments[#assignments + 1] = { name = name, value = tonumber (value) }
end

local function result (key, value) print ("KG " .. key .. "=" .. tostring (value)) end

-- Call once the engine is stopped, before exit(). The transport never rolls here, but stopping
-- the engine stops it once more, and Ardour's butler thread finishes that stop after the engine
-- has stopped (Session::non_realtime_stop locates every route, reading the tempo map): an exit()
-- meanwhile destroys what it reads, and Ardour crashes now and then (about one session in 600),
-- with or without a plug-in. Its Lua interface does not show the butler: the calling test
-- (ardour_render.py) sets KG_ARDOUR_HANDSHAKE, watches the butler from outside and answers once
-- it waits for work again; run by hand, a settle has to do.
local function wait_until_stopped ()
	print ("KG stopped=1")
	io.stdout:flush ()
	if os.getenv ("KG_ARDOUR_HANDSHAKE") then
		io.read ("l")
	else
		sleep (1.0)
	end
end

AudioEngine:set_backend ("None (Dummy)", "", "")
local rate = 48000
assert (create_session (session_dir, "render", rate), "could not create the session")

-- Everything that holds a reference to session objects lives inside this function, so
-- that nothing keeps them alive once the session is closed.
local function render ()
	local tracks = Session:new_audio_track (2, 2, nil, 1, "Guitar", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true)
	assert (tracks:size () == 1, "could not add a track")
	local track = tracks:front ()

	local tone = ARDOUR.LuaAPI.new_luaproc (Session, "Grindstone Test Tone")
	assert (not tone:isnil (), "test tone generator not found")
	assert (track:add_processor_by_index (tone, 0, nil, true) == 0, "could not insert the test tone")

	local found = false
	for info in ARDOUR.LuaAPI.list_plugins ():iter () do
		if info.unique_id == plugin_id and info.type == ARDOUR.PluginType[plugin_type] then
			found = true
			result ("plugin_name", info.name)
			result ("plugin_maker", info.creator)
			result ("plugin_category", info.category)
		end
	end
	assert (found, "Ardour's plug-in list has no " .. plugin_type .. " " .. plugin_id)

	local proc = ARDOUR.LuaAPI.new_plugin (Session, plugin_id, ARDOUR.PluginType[plugin_type], "")
	assert (not proc:isnil (), "could not instantiate the plug-in")
	assert (track:add_processor_by_index (proc, 1, nil, true) == 0, "could not insert the plug-in")
	local insert = proc:to_insert ()
	local plugin = insert:plugin (0)
	result ("parameters", plugin:parameter_count ())

	for _, a in ipairs (assignments) do
		local index = nil
		for i = 0, plugin:parameter_count () - 1 do
			-- The first of that name, as a host's list shows it first.
			if not index and plugin:parameter_label (i) == a.name then index = i end
		end
		assert (index, "the plug-in has no parameter named " .. a.name)
		assert (ARDOUR.LuaAPI.set_processor_param (proc, index, a.value), "could not set " .. a.name)
		result ("set " .. a.name, ARDOUR.LuaAPI.get_processor_param (proc, index))
	end

	-- Let the engine run a few cycles so that a latency change reaches Ardour.
	sleep (1.0)
	result ("latency", insert:signal_latency ())

	-- A bounce rather than a session export: this Ardour's export tear-down frees its
	-- format description twice now and then and aborts, with or without a plug-in.
	local region = track:bounce_range (0, math.floor (seconds * rate), ARDOUR.InterThreadInfo (), track:main_outs (), false, "render")
	assert (not region:isnil (), "the bounce failed")
	local audio = region:to_audioregion ()
	result ("rendered_channels", audio:n_channels ())
	for c = 0, audio:n_channels () - 1 do
		result ("rendered" .. c, audio:source (c):to_filesource ():path ())
	end
	-- Take the plug-in out again, so that it is released the way a host releases it.
	assert (track:remove_processor (proc, nil, true) == 0, "could not remove the plug-in")
end

local ok, err = pcall (render)
collectgarbage ()
if not ok then
	print ("KG error=" .. tostring (err))
end
AudioEngine:stop (false)
wait_until_stopped ()
print ("KG done=1")
io.stdout:flush ()
-- Leave without Ardour's session tear-down, once the plug-in is gone and the engine has
-- stopped: that tear-down is not what this test is about. The random crashes at this exit
-- were at least in part the plug-in's own: its image decoders still ran while exit()
-- destroyed the module's statics; they are now stopped first (ardour_create_quit.lua quits
-- with the plug-in alive). An engine left running at exit() crashes Ardour by itself.
os.exit (ok and 0 or 1, false)
