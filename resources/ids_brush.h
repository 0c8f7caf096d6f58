// Resource ids of the line settings (brush).
#pragma once
