// Resource ids of the line settings (effect).
#pragma once
