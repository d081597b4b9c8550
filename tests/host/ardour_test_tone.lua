ardour {
	["type"]    = "dsp",
	name        = "Grindstone Test Tone",
	category    = "Utility",
	license     = "MIT",
	author      = "Korvane",
	description = [[A 440 Hz sine of fixed amplitude on every output, replacing the input.]]
}

function dsp_ioconfig ()
	return { { audio_in = -1, audio_out = -1 } }
end

local rate = 48000
local phase = 0
local amplitude = 0.25

function dsp_init (r)
	rate = r
end

function dsp_run (ins, outs, n_samples)
	local a = {}
	local step = 440 / rate
	for s = 1, n_samples do
		phase = phase + step
		if phase >= 1 then phase = phase - 1 end
		a[s] = amplitude * math.sin (phase * 2 * math.pi)
	end
	for c = 1, #outs do
		outs[c]:set_table (a, n_samples)
	end
end
