import { currentLang, tr, type Text } from '../ui/i18n';

// What the organizer's bridge methods answer, and its texts.

export interface OrgFile {
  name: string;
  path: string;
  size: number;
  fmt: string;
  modified: string;
  ext: string;
  stamp?: string;
}

export interface OrgCategory {
  name: string;
  icon: string;
  color: string;
  files: OrgFile[];
  total_size: number;
  count: number;
  total_fmt: string;
}

export interface OrgScan {
  folder?: string;
  categories: Record<string, OrgCategory>;
  total_files?: number;
  total_size?: number;
  total_fmt?: string;
  category_count?: number;
  skipped?: number;
  already_organized?: number;
  error?: string;
}

export interface MoveResult {
  moved: number;
  failed: number;
  errors: string[];
  target_dir?: string;
}

export interface OrgMove {
  from?: string;
  to?: string;
  name?: string;
}

export interface OrgSession {
  timestamp?: string;
  category?: string;
  undoes?: string;
  moves?: OrgMove[];
}

export interface UndoResult {
  ok: boolean;
  msg?: string;
  restored?: number;
  missing?: number;
  failed?: string[];
  category?: string;
}

export interface KnownFolders {
  [key: string]: string | null;
}

export const CATEGORY_NAMES: Record<string, Text> = {
  Documents: { en: 'Documents', ja: 'ドキュメント' },
  Spreadsheets: { en: 'Spreadsheets', ja: 'スプレッドシート' },
  Presentations: { en: 'Presentations', ja: 'プレゼンテーション' },
  Images: { en: 'Images', ja: '画像' },
  Videos: { en: 'Videos', ja: '動画' },
  Audio: { en: 'Audio', ja: '音声' },
  Archives: { en: 'Archives', ja: '圧縮ファイル' },
  Installers: { en: 'Installers', ja: 'インストーラー' },
  Code: { en: 'Code', ja: 'コード' },
  Data: { en: 'Data', ja: 'データ' },
  Fonts: { en: 'Fonts', ja: 'フォント' },
  Design: { en: 'Design', ja: 'デザイン' },
  Other: { en: 'Other', ja: 'その他' },
};

export function categoryName(name: string | undefined): string {
  if (!name) return '';
  const known = CATEGORY_NAMES[name];
  return known ? tr(known) : name;
}

export const FOLDER_NAMES: Record<string, Text> = {
  downloads: { en: 'Downloads', ja: 'ダウンロード' },
  documents: { en: 'Documents', ja: 'ドキュメント' },
  desktop: { en: 'Desktop', ja: 'デスクトップ' },
  pictures: { en: 'Pictures', ja: 'ピクチャ' },
  music: { en: 'Music', ja: 'ミュージック' },
  videos: { en: 'Videos', ja: 'ビデオ' },
};

// The native side's messages, in the page's language.
const MESSAGES: Record<string, Text> = {
  'Folder does not exist': { en: 'This folder does not exist.', ja: 'このフォルダーは存在しません。' },
  'Protected folder': {
    en: 'This is a protected folder; Tavro never moves files in it.',
    ja: 'これは保護されたフォルダーです。Tavro はこの中のファイルを移動しません。',
  },
  'Cannot access folder': { en: 'This folder cannot be opened.', ja: 'このフォルダーを開けません。' },
  'No history for this folder.': { en: 'Nothing has been organized in this folder yet.', ja: 'このフォルダーではまだ整理していません。' },
  'No sessions to undo.': { en: 'There is no run to undo.', ja: '取り消せる整理はありません。' },
  'Last session is already an undo.': {
    en: 'The last run has already been undone.',
    ja: '最後の整理はすでに取り消されています。',
  },
};

export function message(text: string | undefined): string {
  if (!text) return '';
  const known = MESSAGES[text];
  if (known) return tr(known);
  if (currentLang() === 'ja' && text.startsWith('Could not read history: '))
    return `履歴を読み込めませんでした: ${text.slice('Could not read history: '.length)}`;
  return text;
}
