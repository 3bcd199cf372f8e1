// The page's one line-icon set, under the names the screens use.
import { LoaderCircle, type LucideProps } from 'lucide-react';

import { cx } from './ui/cx';

export {
  CircleCheck as CircleCheckIcon,
  Clipboard as ClipboardIcon,
  Download as DownloadIcon,
  ExternalLink as ExternalLinkIcon,
  Folder as FolderIcon,
  Gamepad2 as GamePadIcon,
  Info as InfoIcon,
  RefreshCw as RefreshIcon,
  Settings as GearIcon,
  ShieldCheck as ShieldCheckIcon,
  Swords as SwordsIcon,
  TriangleAlert as WarningIcon,
  User as UserIcon,
  X as CrossIcon,
} from 'lucide-react';

/** A spinning icon for running work. */
export function Spinner({ className, ...props }: LucideProps) {
  return <LoaderCircle aria-hidden="true" className={cx('animate-spin', className)} {...props} />;
}
