-- The sample framework archive: helpers the sample game shares across versions.
local banner = {}

-- The one line a started game prints, e.g. "Sample game 1.0 started".
function banner.started(title, version)
  return string.format("%s %s started", title, version)
end

return banner
